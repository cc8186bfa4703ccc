#pragma once
// The program's document, main window and movie list view built in the
// benchmark's own process, pages read from memory, the window 1280 x 900 on
// the display.
#include "bench/memory_reader.h"
#include "framework/app.h"
#include "framework/frame.h"
#include "framework/strings.h"
#include "res/resource.h"
#include "support/pump_win.h"
#include "ui/main_frame.h"
#include "ui/pelgrane_doc.h"
#include "ui/pelgrane_view.h"

#include <cstdio>
#include <memory>

class CBenchProgram {
public:
    // `name` names the benchmark when the document cannot be made.
    explicit CBenchProgram(const char* name)
        : m_app(L"Torvane Brenlow"), m_reader(L"http://127.0.0.1:8080/") {
        m_app.AddDocTemplate(std::make_unique<CSingleDocTemplate>(
            IDR_MAINFRAME, LoadResString(IDR_MAINFRAME),
            [this]() -> std::unique_ptr<CDocument> {
                auto doc = std::make_unique<CPelgraneDoc>();
                doc->SetSite(&m_reader, nullptr, L"http://127.0.0.1:8080/");
                return doc;
            },
            [] { return std::make_unique<CMainFrame>(); },
            [] { return std::make_unique<CPelgraneView>(); }));
        doc = static_cast<CPelgraneDoc*>(m_app.GetDocTemplate()->OpenDocumentFile(L""));
        if (!doc) {
            std::fprintf(stderr, "%s: no document\n", name);
            return;
        }
        auto* frame = static_cast<CMainFrame*>(m_app.GetDocTemplate()->GetFrame());
        view = static_cast<CPelgraneView*>(frame->GetActiveView());
        SetWindowPos(frame->m_hWnd, nullptr, 0, 0, 1280, 900, SWP_NOZORDER);
        frame->ShowWindow(SW_SHOW);
        tb::test::Pump();
    }
    ~CBenchProgram() {
        m_app.m_pMainWnd = nullptr;
        m_app.AddDocTemplate(nullptr);
    }
    CBenchProgram(const CBenchProgram&) = delete;
    CBenchProgram& operator=(const CBenchProgram&) = delete;

    IWatchPageReader& Reader() { return m_reader; }

    CPelgraneDoc* doc = nullptr; // null when the document could not be made
    CPelgraneView* view = nullptr;

private:
    CWinApp m_app;
    CMemoryReader m_reader;
};
