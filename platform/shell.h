#pragma once
// The program's ties to the Windows shell and OLE:
//   - registration of a document type for the current user only
//     (HKCU\Software\Classes, which needs no administrator rights);
//   - a drop target that takes files, addresses and text dragged onto a window,
//     and the text on the clipboard;
//   - OLE initialisation for the life of an object.
#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <string>
#include <vector>

struct IDataObject;
struct IDropTarget;

// What the shell needs to know about one document type.
struct CShellFileType {
    std::wstring progId;      // e.g. "Velmora.Document"
    std::wstring displayName; // e.g. "Torvane Brenlow.Document"
    std::wstring extension;   // e.g. ".torvane"
    std::wstring programPath; // path of the program (registered in quotes)
    int iconIndex = 0;        // icon in the program file
};

// Writes, for the current user only, the progid with display name, DefaultIcon
// (""<program>",<index>") and the shell commands open (""<program>" "%1""),
// print (/p) and printto (/pt with %1..%4), the program's path always quoted;
// maps the extension to the progid, with an empty new-file template (value
// "NullFile"), when the extension has no association yet or already this one.
// Every failure to write one entry is ignored; returns how many failed.
int RegisterShellFileType(const CShellFileType& type);
// The open command the shell runs for files with `extension` (as registered,
// "%1" not filled in); empty when the shell knows none.
std::wstring QueryShellOpenCommand(const std::wstring& extension);

// Hands a web address to the browser the user registered for its scheme,
// as an address of that scheme and nothing else; false (nothing started) when
// IsWebAddress refuses it or the shell fails. Every address the program opens
// in a browser goes through here.
bool OpenWebAddress(const std::wstring& address);
// Shows a folder in the shell's file window; false (nothing started) unless
// `folder` is a full path to an existing folder, or when the shell fails.
bool OpenFolderWindow(const std::wstring& folder);

// Opens a file with the program Windows associates with its type (the
// default verb), given by its full path; the caller has checked the file.
// False (with nothing shown by the shell) when no program could be started
// for it; `error` then holds the system's error code.
bool OpenFileWithShell(const std::wstring& path, DWORD& error);
// Shows the folder of a file in the shell's file window with the file
// selected; false when the shell could not.
bool ShowFileInFolder(const std::wstring& path);

// OLE for the life of the object (OleInitialize / OleUninitialize).
class COleInit {
public:
    COleInit();
    ~COleInit();
    COleInit(const COleInit&) = delete;
    COleInit& operator=(const COleInit&) = delete;
    bool Succeeded() const { return m_bOk; }

private:
    bool m_bOk;
};

// Most of a pasted or dropped text that is read: a list of addresses as long
// as the movie list can be is a few MB.
inline constexpr std::size_t kMaxPastedChars = 16u * 1024 * 1024;

// What a drag brings, in the formats a browser or the shell offers: the files
// (CF_HDROP), the address of a link (the URL formats, wide or ANSI) and the
// text (the text formats, wide or ANSI). Whatever is not offered is empty.
struct CDroppedData {
    std::vector<std::wstring> files;
    std::wstring url;
    std::wstring text;
    bool bTextCut = false; // the text went on past kMaxPastedChars
    bool Empty() const { return files.empty() && url.empty() && text.empty(); }
};
// The paths a file drop holds (empty ones passed over).
std::vector<std::wstring> DroppedFiles(HDROP drop);
// Reads those formats out of `data`.
CDroppedData ReadDroppedData(IDataObject* data);
// Whether `data` offers any of those formats.
bool OffersDroppableData(IDataObject* data);

// The text on the clipboard (CF_UNICODETEXT, which the system also makes from
// ANSI text), at most kMaxPastedChars of it (`cut` says when there was more);
// false when the clipboard holds no text or stays busy. Any thread may ask.
bool ReadClipboardText(HWND owner, std::wstring& text, bool& cut);
// Puts `text` on the clipboard as CF_UNICODETEXT (the system makes the ANSI
// forms from it); false when the clipboard stays busy or takes nothing.
bool WriteClipboardText(HWND owner, const std::wstring& text);

// A registered OLE drop target. While `accepts` says so it takes a drag that
// offers the formats above (as a copy) and hands what is dropped to `drop`;
// otherwise the drag shows the no-drop cursor.
class CDropTarget {
public:
    using Accepts = std::function<bool()>;
    using Drop = std::function<void(CDroppedData)>;

    CDropTarget() = default;
    ~CDropTarget() { Revoke(); }
    CDropTarget(const CDropTarget&) = delete;
    CDropTarget& operator=(const CDropTarget&) = delete;
    // Both may be empty: nothing is then accepted.
    void SetHandlers(Accepts accepts, Drop drop);
    // Needs OLE on this thread. False when registration failed.
    bool Register(HWND hWnd);
    void Revoke();
    // The registered target, as the system calls it (null when not registered).
    IDropTarget* Get() const;

private:
    HWND m_hWnd = nullptr;
    void* m_pTarget = nullptr; // the COM object, one reference held while registered
    Accepts m_accepts;
    Drop m_drop;
};
