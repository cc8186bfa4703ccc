// Which file of a movie Open video and Show in folder may hand to the shell:
// the project names it, so only a video directly in the output folder passes.
#include "download/video_file.h"

#include <gtest/gtest.h>

TEST(VideoFile, OnlyAVideoDirectlyInTheOutputFolderIsOpened) {
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
        bool open;
    } cases[] = {
        {L"C:\\Out\\Intro.flv", L"C:\\Out", true},
        {L"C:\\Out\\Intro (2).flv", L"C:\\Out\\", true},
        {L"c:\\out\\INTRO.FLV", L"C:\\Out", true},
        {L"C:/Out/Intro.flv", L"C:\\Out", true},
        {L"C:\\Out\\\\Intro.flv", L"C:\\Out\\", true}, // a folder stored with its separator
        {L"\\\\server\\share\\Out\\a.flv", L"\\\\server\\share\\Out", true},
        {L"C:\\Out\\\u00c9t\u00e9.flv", L"C:\\Out", true},
        // Elsewhere, deeper, or the folder's neighbour of a longer name.
        {L"C:\\Windows\\System32\\calc.exe", L"C:\\Out", false},
        {L"C:\\Other\\Intro.flv", L"C:\\Out", false},
        {L"C:\\Outer\\Intro.flv", L"C:\\Out", false},
        {L"C:\\Out\\sub\\Intro.flv", L"C:\\Out", false},
        {L"C:\\Out\\..\\Windows\\x.flv", L"C:\\Out", false},
        {L"C:\\Out\\..", L"C:\\Out", false},
        {L"C:\\Out\\", L"C:\\Out", false},
        // Not a video the program writes, or not a plain name.
        {L"C:\\Out\\setup.exe", L"C:\\Out", false},
        {L"C:\\Out\\a.flv.exe", L"C:\\Out", false},
        {L"C:\\Out\\a.flv:evil.exe", L"C:\\Out", false},
        {L"C:\\Out\\a.flv:stream", L"C:\\Out", false},
        {L"C:\\Out\\*.flv", L"C:\\Out", false},
        {L"C:\\Out\\a\tb.flv", L"C:\\Out", false},
        // Not full paths, devices and the long-path form.
        {L"Intro.flv", L"C:\\Out", false},
        {L"Out\\Intro.flv", L"Out", false},
        {L"\\\\?\\C:\\Out\\Intro.flv", L"\\\\?\\C:\\Out", false},
        {L"\\\\.\\C:\\Out\\Intro.flv", L"\\\\.\\C:\\Out", false},
        {L"", L"", false},
        // A case difference beyond ASCII is not taken for the same folder.
        {L"C:\\\u00e9t\u00e9\\a.flv", L"C:\\\u00c9t\u00e9", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsVideoInFolder(c.path, c.folder), c.open) << c.path << " in " << c.folder;
}

TEST(VideoFile, AMovieWithoutItsOwnFileIsLookedForUnderItsTitle) {
    CYoutubeFile movie;
    movie.m_strTitle = L"a/b";
    EXPECT_EQ(MovieVideoPath(movie, L"C:\\Out"), L"C:\\Out\\a_b.flv");
    movie.SetFilePath(L"C:\\Out\\a_b (2).flv");
    EXPECT_EQ(MovieVideoPath(movie, L"C:\\Out"), L"C:\\Out\\a_b (2).flv");
}
