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

inline constexpr wchar_t kPageAgent[] = L"Brenlow";
