#pragma once
// The download run's page read over the internet (Windows only): a watch page
// read again with the watch-page reader, on the site's web root, through an
// opener that the run's stop cuts short.
#include "download/download_run.h"

#include <string>

WatchPageRead InternetWatchPageRead(std::wstring siteRoot);
