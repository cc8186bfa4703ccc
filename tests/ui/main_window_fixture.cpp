/*
 * Builds the program's main window for each test through a single-document template whose document
 * factory calls the test's ConfigureDocument before the document opens. SetUp makes the scratch
 * folder, installs the template and opens an untitled document, then takes frame and view from it.
 * TearDown drops the template, drains leftover messages, then removes the folder.
 */
#include "main_window_fixture.h"
#include "support/poll.h"

#include "framework/strings.h"
#include "res/resource.h"

#include <windows.h>

#include <memory>
#include <system_error>
#include <thread>

namespace tb::test {

CTestApp::CTestApp() : CWinApp(L"Torvane Brenlow") {}

CTestApp& App() {
    // One application object for the whole process, made on first call; each test installs and
    // removes its own template on it.
    static CTestApp app;
    return app;
}

bool PumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds limit,
               std::chrono::milliseconds step) {
    return tb::test::WaitUntil(
        [&] {
            // Messages run before each check, so work posted to this thread can finish and change
            // what cond sees.
            App().PumpWaitingMessages();
            return cond();
        },
        limit, step);
}

std::wstring PageMapReader::GetVideoUrl(const std::wstring& url, std::wstring& title) {
    auto it = m_pages.find(url);
    // An unknown address returns an empty string and leaves title unchanged.
    if (it == m_pages.end())
        return {};
    title = it->second.first;
    return it->second.second;
}

void MainWindowTest::SetUp() {
    folder = m_scratch.emplace(m_scratchName).Path();
    CWinApp& app = App();
    app.AddDocTemplate(std::make_unique<CSingleDocTemplate>(
        IDR_MAINFRAME, LoadResString(IDR_MAINFRAME),
        [this]() -> std::unique_ptr<CDocument> {
            auto made = std::make_unique<CPelgraneDoc>();
            ConfigureDocument(*made);
            return made;
        },
        [] { return std::make_unique<CMainFrame>(); },
        [] { return std::make_unique<CPelgraneView>(); }));
    doc = static_cast<CPelgraneDoc*>(app.GetDocTemplate()->OpenDocumentFile(L""));
    ASSERT_NE(doc, nullptr);
    frame = static_cast<CMainFrame*>(app.GetDocTemplate()->GetFrame());
    view = static_cast<CPelgraneView*>(frame->GetActiveView());
}

void MainWindowTest::TearDown() {
    CWinApp& app = App();
    // The windows go with the template; no quit message for the next test.
    app.m_pMainWnd = nullptr;
    app.AddDocTemplate(nullptr);
    // Drains messages left by the destroyed windows so they are not dispatched during the next
    // test.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    // The folder goes last, after the windows that may still write into it.
    m_scratch.reset();
}

std::wstring MainWindowTest::DefaultProject() const {
    return (folder / L"Default.torvane").wstring();
}

void MainWindowTest::UseScratchOutput(CPelgraneDoc& target) const {
    const std::wstring out = (folder / L"Output").wstring();
    target.m_run.SetOutputFolder([out] {
        // The folder is made each time a run asks for it, not when the document is configured.
        CreateDirectoryW(out.c_str(), nullptr);
        return out;
    });
}

} // namespace tb::test
