#pragma once
// The download run's page read over the internet (Windows only): a watch page
// read again with the watch-page reader, on the site's web root, through an
// opener that the run's stop cuts short.
#include "download/download_run.h"
#include "site/internet_opener.h"

#include <chrono>
#include <string>

// `whole`: the time each read of the page may take.
WatchPageRead InternetWatchPageRead(std::wstring siteRoot,
                                    std::chrono::milliseconds whole = kPageReadTime);
