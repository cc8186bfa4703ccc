#pragma once
// The page opener over the internet layer: each address is opened in an
// internet session of its own (agent "Brenlow"), closed with its stream.
#include "site/page_reader.h"

#include <memory>
#include <string>

class CInternetPageOpener : public IPageOpener {
public:
    std::unique_ptr<IPageStream> Open(const std::wstring& url) override;
};

// The same opener for a page read that another thread may have to end (a
// download run reading a watch page when it is stopped): Cancel closes the
// internet handles of the page being opened or read, so a blocked open or
// read fails with the system's "operation cancelled" error, and every Open
// after it fails so at once. For one read at a time; Cancel from any thread.
class CCancellablePageOpener : public IPageOpener {
public:
    CCancellablePageOpener();
    ~CCancellablePageOpener() override;
    CCancellablePageOpener(const CCancellablePageOpener&) = delete;
    CCancellablePageOpener& operator=(const CCancellablePageOpener&) = delete;

    std::unique_ptr<IPageStream> Open(const std::wstring& url) override;
    void Cancel();

    // The internet handles of the read, shared with the stream it opened.
    struct Handles;

private:
    std::shared_ptr<Handles> m_handles;
};

inline constexpr wchar_t kPageAgent[] = L"Brenlow";
