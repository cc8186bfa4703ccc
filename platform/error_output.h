#pragma once
// Where a program with nobody to answer a message box (a "/download" run of
// the task scheduler) says why it ended as it did: the standard error
// output when it was given one (a file or a pipe, as in "2>> log.txt"),
// else the console window it was started from, if any.
#include <string>

void WriteErrorLine(const std::wstring& text);
