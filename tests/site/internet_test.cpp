// The video page client through real WinInet against the stand-in site.
#include "platform/internet.h"
#include "site/internet_opener.h"
#include "site/watch_page_reader.h"
#include "standin/server.h"
#include "support/plain_rules.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using tb::test::Widen;

// Each test gets a new local server, a WinInet opener and a reader rooted at that server's
// address.
class InternetSite : public ::testing::Test {
protected:
    standin::Server site;
    std::shared_ptr<CInternetPageOpener> opener = std::make_shared<CInternetPageOpener>();
    // Members are built in declaration order, so site exists before its root is passed to reader;
    // putting reader above site would read an unbuilt server.
    CWatchPageReader reader{opener, site.WideRoot()};

    std::wstring Url(const std::string& target) { return site.WideRoot() + Widen(target); }
};

TEST_F(InternetSite, ReadsAWatchPage) {
    const standin::Movie& m = standin::Catalogue()[1]; // a non-ASCII title
    std::wstring title;
    EXPECT_EQ(reader.GetVideoUrl(Url("watch?v=" + m.id), title),
              site.WideRoot() + Widen(standin::VideoTarget(m)));
    // The site sends UTF-8; the title comes back as it was written.
    EXPECT_EQ(title, L"Caf\u00E9 M\u00FCller \u2013 Rehearsal");
    const std::vector<standin::Request> log = site.Requests();
    // Exactly one GET means the page was opened once, and it carried the reader's own user agent.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].Header("User-Agent"), "Brenlow");
}

TEST_F(InternetSite, FollowsARedirectToAnotherServer) {
    standin::Server other;
    const standin::Movie& m = standin::Catalogue()[0];
    site.AddRedirect("/old", other.Root() + "watch?v=" + m.id);
    std::wstring title;
    // The result stands on the reader's root, not on the server the redirect reached, because the
    // root is fixed when the reader is built.
    EXPECT_EQ(reader.GetVideoUrl(Url("old"), title),
              site.WideRoot() + Widen(standin::VideoTarget(m)));
    EXPECT_EQ(title, L"Harbour Lights at Dusk");
    EXPECT_EQ(other.RequestCount("/watch"), 1u);
}

TEST_F(InternetSite, APageIsReadFromTheSiteEveryTimeAndNeverCached) {
    // A watch page's token changes between two reads; the cache on disk must
    // neither keep it nor answer the second read with the first token.
    auto page = [](const std::string& token) {
        return "<title>0123456789Fresh</title>\"video_id\": \"abcdefghijk\", \"t\": \"" + token +
               "\"";
    };
    const std::string first(44, 'A'), second(44, 'B');
    CCancellablePageOpener cancellable;
    // The reader takes a shared pointer. The empty deleter leaves the stack object alone, and
    // cancellable, declared first, outlives fromRun.
    CWatchPageReader fromRun(std::shared_ptr<IPageOpener>(&cancellable, [](IPageOpener*) {}),
                             site.WideRoot());
    int n = 0;
    for (CWatchPageReader* r : {&reader, &fromRun}) {
        // Separate targets, /fresh0 and /fresh1, keep the two readers' request counts apart.
        const std::string target = "/fresh" + std::to_string(n++);
        const std::wstring url = Url(target.substr(1));
        std::wstring title;
        site.AddPage(target, page(first), "text/html");
        EXPECT_NE(r->GetVideoUrl(url, title).find(Widen(first)), std::wstring::npos);
        site.AddPage(target, page(second), "text/html");
        EXPECT_NE(r->GetVideoUrl(url, title).find(Widen(second)), std::wstring::npos);
        // Two requests for the target show that the second read went to the server.
        EXPECT_EQ(site.RequestCount(target), 2u);
        DWORD size = 0;
        // With no buffer, GetUrlCacheEntryInfoW fails with ERROR_INSUFFICIENT_BUFFER when an entry
        // exists, and success also means one exists. The expression is therefore false only when
        // the cache holds nothing for the address.
        EXPECT_FALSE(GetUrlCacheEntryInfoW(url.c_str(), nullptr, &size) ||
                     GetLastError() == ERROR_INSUFFICIENT_BUFFER)
            << "the page is in the cache: " << target;
    }
}

TEST_F(InternetSite, ARedirectIsFollowedOnlyWhereTheRuleAllowsIt) {
    standin::Server other;
    const standin::Movie& m = standin::Catalogue()[0];
    site.AddRedirect("/away", other.Root() + "watch?v=" + m.id);
    site.AddRedirect("/near", "/watch?v=" + m.id); // relative to the site
    site.AddRedirect("/loop", "/loop");
    std::vector<std::pair<std::wstring, std::wstring>> asked;
    // Stands in for a public site sending the read into the user's network.
    auto refuseOther = [&](std::wstring_view from, std::wstring_view to) {
        asked.emplace_back(from, to);
        // A redirect is allowed only when its target does not contain the other server's port
        // number.
        return to.find(Widen(std::to_string(other.Port()))) == std::wstring_view::npos;
    };
    CInternetPageOpener plain(refuseOther);
    CCancellablePageOpener cancellable(refuseOther);
    for (IPageOpener* opener : {static_cast<IPageOpener*>(&plain),
                                static_cast<IPageOpener*>(&cancellable)}) {
        asked.clear();
        std::wstring text;
        try {
            ReadPageText(*opener, Url("away"), text);
            ADD_FAILURE() << "the redirect into the network was followed";
        } catch (const CException& e) {
            const std::wstring message = e.GetErrorMessage();
            EXPECT_NE(message.find(Url("away")), std::wstring::npos) << message;
            // The error names both the address asked for and where the site tried to send the
            // read.
            EXPECT_NE(message.find(other.WideRoot() + L"watch?v="), std::wstring::npos) << message;
        }
        EXPECT_EQ(other.RequestCount(), 0u);
        // The rule is asked once, for the refused hop, and the other server sees no request.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].first, Url("away"));

        ASSERT_TRUE(ReadPageText(*opener, Url("near"), text));
        EXPECT_NE(text.find(Widen(m.token)), std::wstring::npos);
        // A relative redirect is made absolute against the site before the rule sees it.
        EXPECT_EQ(asked.back().second, Url("watch?v=" + m.id));

        // A site that sends the read round in circles ends it.
        const std::size_t before = site.RequestCount("/loop");
        EXPECT_THROW(ReadPageText(*opener, Url("loop"), text), CException);
        // The count is the first request plus kMaxRedirects followed hops, after which the read
        // throws.
        EXPECT_EQ(site.RequestCount("/loop") - before, kMaxRedirects + 1);
    }
}

TEST_F(InternetSite, SearchesAnErrorPage) {
    // A 404 body is still read and searched like any page.
    site.AddPage("/gone", "<title>0123456789Gone</title>\"t\": \"tok\"", "text/html", 404);
    std::wstring title;
    EXPECT_EQ(reader.GetVideoUrl(Url("gone"), title),
              site.WideRoot() + L"get_video?video_id=&t=tok\"%3d");
    EXPECT_EQ(title, L"Gone");
    // The site's own error page has no markers: empty title and address.
    EXPECT_EQ(reader.GetVideoUrl(Url("watch?v=nosuchmovie"), title), L"");
    EXPECT_EQ(title, L"");
}

TEST_F(InternetSite, PageTextIsDefinedPieceByPiece) {
    // A zero byte drops the rest of its 50-byte piece only; a 1 MB page of
    // random bytes reads as the plain 50-byte decoding gives it.
    std::string body = std::string(10, 'a') + '\0' + std::string(39, 'b') + "c\r\n";
    std::mt19937 rng(3);
    std::string big(1 << 20, '\0');
    for (char& c : big)
        c = static_cast<char>(rng() % 64 == 0 ? 0 : rng() % 256);
    site.AddPage("/zero", body);
    site.AddPage("/big", big);
    std::wstring text;
    ASSERT_TRUE(ReadPageText(*opener, Url("zero"), text));
    EXPECT_EQ(text, L"aaaaaaaaaac\r\n");
    ASSERT_TRUE(ReadPageText(*opener, Url("big"), text));
    EXPECT_EQ(text, PlainPageText(big));
}

TEST_F(InternetSite, HarvestsTheLinkPage) {
    std::vector<std::wstring> links;
    reader.GetWatchLinks(Url("links"), links);
    std::vector<std::wstring> expected;
    // The expected links are the server's own list of link targets, in its order, each joined to
    // the site's root by Url.
    for (const std::string& t : standin::LinkPageTargets(standin::Catalogue()))
        expected.push_back(Url(t));
    EXPECT_EQ(links, expected);
}

TEST_F(InternetSite, UnreachableAddressesRaiseTheSystemsText) {
    std::uint16_t closedPort;
    {
        // The server is destroyed when this block ends, so nothing of it listens on that port
        // afterwards.
        standin::Server gone;
        closedPort = gone.Port();
    }
    struct Case {
        std::wstring url;
        std::uint32_t code;
    };
    const Case cases[] = {
        {L"http://no-such-host.invalid/watch?v=x", 12007},                  // name not resolved
        {L"http://127.0.0.1:" + std::to_wstring(closedPort) + L"/", 12029}, // refused
        {L"nosuchscheme://x/", 12006},
    };
    for (const Case& c : cases) {
        // The title starts stale to show that an error clears it.
        std::wstring title = L"stale";
        try {
            reader.GetVideoUrl(c.url, title);
            ADD_FAILURE() << "no error";
        } catch (const CInternetException& e) {
            EXPECT_EQ(e.m_dwError, c.code);
            // The message is the system's text for the code, as InternetErrorText gives it.
            EXPECT_EQ(e.GetErrorMessage(), InternetErrorText(c.code));
            EXPECT_NE(e.GetErrorMessage().find(L' '),
                      std::wstring::npos); // a sentence, not a number
        }
        EXPECT_EQ(title, L"");
    }
    EXPECT_EQ(InternetErrorText(12007), L"The server name could not be resolved.");
}

TEST_F(InternetSite, BodyOverTheCapEndsTheRead) {
    // Zero bytes keep the decoded text empty, so only the byte count grows, ending one byte over
    // the cap.
    site.AddBody("/huge", kMaxPageBytes + 1,
                 [](std::uint64_t, char* out, std::size_t n) { std::memset(out, 0, n); });
    std::vector<std::wstring> links = {L"stale"};
    try {
        reader.GetWatchLinks(Url("huge"), links);
        ADD_FAILURE() << "no error";
    } catch (const CException& e) {
        EXPECT_EQ(e.GetErrorMessage(), kPageTooLarge);
    }
    // The stale entry is gone even though the read threw.
    EXPECT_TRUE(links.empty());
}

TEST_F(InternetSite, ASiteThatTricklesOrFallsSilentCannotHoldAPageRead) {
    // A byte every 20 ms for 2,000 bytes, and a page that stops after its
    // first bytes: they would hold the read for 40 s and for good.
    const std::string page(2000, 'x');
    site.AddPage("/trickle", page);
    site.SetFault("/trickle", [] {
        standin::FaultSpec f;
        f.kind = standin::Fault::Trickle;
        f.pieceBytes = 1;
        // One byte per piece with 20 ms between pieces makes 2,000 bytes take 40 s.
        f.delay = std::chrono::milliseconds(20);
        return f;
    }());
    site.AddPage("/silent", page);
    site.SetFault("/silent", [] {
        standin::FaultSpec f;
        f.kind = standin::Fault::Stall;
        // The server sends 10 bytes and then nothing more.
        f.afterBytes = 10;
        return f;
    }());
    const std::chrono::milliseconds whole(1000);
    // Each whole page read gets one second, which both faulty pages exceed.
    CInternetPageOpener plain(RedirectAllowed, whole);
    CCancellablePageOpener cancellable(RedirectAllowed, whole);
    for (IPageOpener* opener : {static_cast<IPageOpener*>(&plain),
                                static_cast<IPageOpener*>(&cancellable)}) {
        for (const char* target : {"trickle", "silent"}) {
            std::wstring text;
            try {
                ReadPageText(*opener, Url(target), text);
                ADD_FAILURE() << "a read of " << target << " was let run to its end";
            } catch (const CInternetException& e) {
                // Both end as ERROR_INTERNET_TIMEOUT, with a message naming the address and the
                // time allowed.
                EXPECT_EQ(e.m_dwError, static_cast<std::uint32_t>(ERROR_INTERNET_TIMEOUT));
                EXPECT_NE(e.GetErrorMessage().find(Url(target)), std::wstring::npos)
                    << e.GetErrorMessage();
                EXPECT_NE(e.GetErrorMessage().find(L"within 1 second,"), std::wstring::npos)
                    << e.GetErrorMessage();
            }
        }
    }
    // A page within its time is read whole.
    std::wstring text;
    // The same opener with the same one-second limit still reads a normal page whole, so the limit
    // does not end an ordinary read.
    ASSERT_TRUE(ReadPageText(plain, Url("watch?v=" + standin::Catalogue()[0].id), text));
    EXPECT_NE(text.find(Widen(standin::Catalogue()[0].token)), std::wstring::npos);
}

} // namespace
