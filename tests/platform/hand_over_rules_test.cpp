#include "platform/hand_over_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every process under Wine runs as one account in one session, so who may
// hand a project over is decided here from identities given by the test.
TEST(HandOverRules, OnlyAProcessOfTheSameAccountInTheSameSessionMayHandOver) {
    const std::wstring me = L"S-1-5-21-1004336348-1177238915-682003330-1001";
    const std::wstring other = L"S-1-5-21-1004336348-1177238915-682003330-1002";
    struct Case {
        CPeerIdentity self, sender;
        bool bAllowed;
    } cases[] = {
        {{me, 1}, {me, 1}, true},
        {{me, 0}, {me, 0}, true},
        // Another account on the same desktop, the same account elsewhere.
        {{me, 1}, {other, 1}, false},
        {{me, 1}, {me, 2}, false},
        {{me, 1}, {L"s-1-5-21-1004336348-1177238915-682003330-1001x", 1}, false},
        {{me, 1}, {L"S-1-5-18", 1}, false}, // the system's own account
        // What the system would not tell is never taken for a match.
        {{me, 1}, {L"", 1}, false},
        {{me, 1}, {me, std::nullopt}, false},
        {{L"", 1}, {L"", 1}, false},
        {{me, std::nullopt}, {me, std::nullopt}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.sender.user.begin(), c.sender.user.end())
                                        << " session " << c.sender.session.value_or(99));
        EXPECT_EQ(MayHandOver(c.self, c.sender), c.bAllowed);
    }
}

TEST(HandOverRules, OnlyAFullPathToAProjectFileOnADriveCanBeHandedOver) {
    struct Case {
        const wchar_t* path;
        bool bAccepted;
    } cases[] = {
        {L"C:\\Users\\me\\Videos\\Nightly.torvane", true},
        {L"z:\\tmp\\a b\\N\u00e9.TORVANE", true},
        // Shares and devices: opening them sends the user's sign-in out.
        {L"\\\\host\\share\\Nightly.torvane", false},
        {L"//host/share/Nightly.torvane", false},
        {L"\\\\?\\UNC\\host\\share\\Nightly.torvane", false},
        {L"\\\\?\\C:\\Nightly.torvane", false},
        {L"\\\\.\\pipe\\x.torvane", false},
        // Not a full path on a drive.
        {L"Nightly.torvane", false},
        {L"C:Nightly.torvane", false},
        {L"\\Nightly.torvane", false},
        // Another kind of file, a stream, no name, control characters.
        {L"C:\\Videos\\Nightly.txt", false},
        {L"C:\\Videos\\Nightly.torvane.exe", false},
        {L"C:\\Videos\\Nightly.torvane:evil.exe", false},
        {L"C:\\Videos\\Nightly.torvane.", false},
        {L"C:\\Videos\\.torvane", false},
        {L"C:\\Videos\\a\nb.torvane", false},
        {L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(HandOverPathRefusal(c.path).empty(), c.bAccepted);
    }
    EXPECT_FALSE(HandOverPathRefusal(L"C:\\" + std::wstring(kMaxHandOverPathChars, L'a') +
                                     L".torvane")
                     .empty());
}

} // namespace
