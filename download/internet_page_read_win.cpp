#include "download/internet_page_read.h"

#include "site/internet_opener.h"
#include "site/watch_page_reader.h"

#include <memory>
#include <utility>

WatchPageRead InternetWatchPageRead(std::wstring siteRoot, std::chrono::milliseconds whole) {
    return [root = std::move(siteRoot), whole](const std::wstring& watchUrl,
                                               CTransferControl& control) {
        auto opener = std::make_shared<CCancellablePageOpener>(RedirectAllowed, whole);
        control.SetAbort([opener] { opener->Cancel(); });
        // Removed before the read's handles go, on every way out.
        struct ClearAbort {
            CTransferControl& control;
            ~ClearAbort() { control.ClearAbort(); }
        } clear{control};
        std::wstring title; // the movie keeps the title it has: its file is named after it
        return CWatchPageReader(opener, root).GetVideoUrl(watchUrl, title);
    };
}
