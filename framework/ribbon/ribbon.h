#pragma once
// The ribbon bar of a frame: it replaces the menu bar and the window caption.
// Across its top it draws the title row (the round application button, the
// window title, the minimise, maximise and close buttons), below it the tabs of
// its categories, and the panels of the active category with their large
// buttons. The application button drops down the application menu: entries
// with large pictures and buttons on its bottom edge. When the width is short,
// only as many panels as must collapse into one button each, which drops the
// panel down (LayoutRibbon in ribbon_layout.cpp decides which: the geometry is
// all there). A button is as wide as the longest text it can show (a choice
// button's label with its longest choice), so choosing does not move the bar.
//
// Every button carries a command id. Clicks run the command along the frame's
// routing; the enabled state of each button comes from the frame's command
// state pass (the bar is one of the frame's command surfaces), so the bar, the
// menus and the keys always agree. Hovering shows the command's title and
// prompt from the string table. Alt shows key tips: the letter of the
// application button opens its menu, a category's selects it, a button's runs
// it; Escape backs out one level. After Alt (or F10) the arrow keys walk the
// application button, the tabs and the buttons, Enter or Space presses; an
// open drop-down takes every key while it is open. Panels that do not fit
// even folded go behind an overflow button at the right end.
//
// Screen readers get the bar as a tree of parts (accessible.h): the
// application button with its menu's entries, the tabs, the panels and their
// buttons, each with its label, state, key tip path and prompt; the
// drop-downs answer for their entries the same way.
//
// The bar knows nothing of what the commands do; the frame fills it.
//
// Its code: ribbon_win.cpp (the window, its messages, the layout applied,
// commands), ribbon_draw_win.cpp (drawing), ribbon_keytips_win.cpp (key tips),
// ribbon_popup_win.cpp (drop-downs), ribbon_access_win.cpp (what screen
// readers get and the arrow keys), ribbon_tooltip_win.cpp (the tooltip),
// ribbon_paint (the look they share).
#include "framework/accessible.h"
#include "framework/frame.h"
#include "framework/gdi.h"
#include "framework/ribbon/image_strip.h"
#include "framework/ribbon/ribbon_layout.h"

#include <memory>
#include <string>
#include <vector>

class CRibbonPopup;

// A large button of a panel, or an entry of the application menu.
class CRibbonButton {
public:
    CRibbonButton(UINT nID, std::wstring text, int nSmallImage = -1, int nLargeImage = -1)
        : m_nID(nID), m_strText(std::move(text)), m_nSmallImage(nSmallImage),
          m_nLargeImage(nLargeImage) {}
    virtual ~CRibbonButton() = default;

    UINT GetID() const { return m_nID; }
    const std::wstring& GetText() const { return m_strText; }
    int GetSmallImage() const { return m_nSmallImage; }
    int GetLargeImage() const { return m_nLargeImage; }
    bool IsEnabled() const { return m_bEnabled; }
    const std::wstring& GetKeyTip() const { return m_strKeyTip; }
    // Set by the bar: the enabled state from its command state pass, the key
    // tip from the letters it hands out.
    void SetEnabled(bool bEnabled) { m_bEnabled = bEnabled; }
    void SetKeyTip(std::wstring tip) { m_strKeyTip = std::move(tip); }

    // What a screen reader is told this kind of element is (a push button
    // here) and the value it holds (none); a kind of element that holds a
    // value, such as a drop-down list, answers both its own way.
    virtual long GetAccRole() const;
    virtual std::wstring GetAccName() const { return GetText(); }
    virtual std::wstring GetAccValue() const { return {}; }
    // A large button's label, and the line under it (a choice button's
    // current value; empty: one line).
    virtual std::wstring GetFirstLine() const { return GetText(); }
    virtual std::wstring GetSecondLine() const { return {}; }
    // Every line the button may show; the bar makes it as wide as the
    // widest, so a change of what it shows never moves the bar.
    virtual std::vector<std::wstring> GetShownTexts() const { return {GetText()}; }

protected:
    void SetText(std::wstring text) { m_strText = std::move(text); }

private:
    UINT m_nID;
    std::wstring m_strText;
    int m_nSmallImage, m_nLargeImage;
    bool m_bEnabled = true;
    std::wstring m_strKeyTip;
};

class CRibbonChoiceButton;

// One choice of a CRibbonChoiceButton's drop-down: it carries its owner's
// command, and choosing it makes it the owner's current choice first.
class CRibbonChoiceItem : public CRibbonButton {
public:
    CRibbonChoiceItem(CRibbonChoiceButton& owner, int index, std::wstring text);
    CRibbonChoiceButton& GetOwner() const { return m_owner; }
    int GetIndex() const { return m_nIndex; }

private:
    CRibbonChoiceButton& m_owner;
    int m_nIndex;
};

// A button that drops down a list of choices and shows the current one
// beside its label ("At once: 4"). Choosing runs the button's command; the
// command's handler reads GetCurSel.
class CRibbonChoiceButton : public CRibbonButton {
public:
    CRibbonChoiceButton(UINT nID, std::wstring label, std::vector<std::wstring> choices,
                        int nSmallImage = -1, int nLargeImage = -1);
    int GetCurSel() const { return m_nCurSel; }
    // -1 or out of range: no choice shown. The bar lays itself out again
    // when a shown text changes (CRibbonBar::OnLabelsChanged).
    void SetCurSel(int index);
    // The same, showing `shown` as the current value instead of the choice's
    // own text (a value typed in, behind a choice such as "Other...").
    void SetCurSel(int index, const std::wstring& shown);
    const std::wstring& GetLabel() const { return m_strLabel; }
    // A screen reader hears the label as the name and the choice as the value.
    long GetAccRole() const override;
    std::wstring GetAccName() const override { return m_strLabel; }
    std::wstring GetAccValue() const override;
    // On the bar: the label, and the value under it.
    std::wstring GetFirstLine() const override { return m_strLabel; }
    std::wstring GetSecondLine() const override { return m_strShown; }
    // The label and each choice.
    std::vector<std::wstring> GetShownTexts() const override;
    const std::vector<std::unique_ptr<CRibbonChoiceItem>>& GetItems() const { return m_items; }

private:
    std::wstring m_strLabel;
    std::vector<std::unique_ptr<CRibbonChoiceItem>> m_items;
    int m_nCurSel = -1;
    std::wstring m_strShown; // the current value as the button shows it
};

// A named group of buttons with an icon, shown when the panel is collapsed.
class CRibbonPanel {
public:
    CRibbonPanel(std::wstring name, const CImageStrip* pIcons, int nIcon)
        : m_strName(std::move(name)), m_pIcons(pIcons), m_nIcon(nIcon) {}
    CRibbonButton* Add(std::unique_ptr<CRibbonButton> button);
    const std::wstring& GetName() const { return m_strName; }
    const CImageStrip* GetIcons() const { return m_pIcons; }
    int GetIconIndex() const { return m_nIcon; }
    int GetCount() const { return static_cast<int>(m_buttons.size()); }
    CRibbonButton* GetElement(int index) const;
    const std::vector<std::unique_ptr<CRibbonButton>>& GetButtons() const { return m_buttons; }
    const std::wstring& GetKeyTip() const { return m_strKeyTip; }
    void SetKeyTip(std::wstring tip) { m_strKeyTip = std::move(tip); }

private:
    std::wstring m_strName;
    const CImageStrip* m_pIcons;
    int m_nIcon;
    std::vector<std::unique_ptr<CRibbonButton>> m_buttons;
    std::wstring m_strKeyTip;
};

// A tab of the bar with its panels; its buttons take their pictures from the
// category's small and large strips (bitmap resources).
class CRibbonCategory {
public:
    CRibbonCategory(std::wstring name, UINT nSmallImages, UINT nLargeImages);
    virtual ~CRibbonCategory() = default;
    CRibbonPanel* AddPanel(std::wstring name, const CImageStrip* pIcons, int nIcon);
    const std::wstring& GetName() const { return m_strName; }
    int GetPanelCount() const { return static_cast<int>(m_panels.size()); }
    CRibbonPanel* GetPanel(int index) const;
    const std::vector<std::unique_ptr<CRibbonPanel>>& GetPanels() const { return m_panels; }
    const std::wstring& GetKeyTip() const { return m_strKeyTip; }
    void SetKeyTip(std::wstring tip) { m_strKeyTip = std::move(tip); }
    const CImageStrip& GetSmallImages() const { return m_smallImages; }
    const CImageStrip& GetLargeImages() const { return m_largeImages; }

private:
    std::wstring m_strName;
    CImageStrip m_smallImages, m_largeImages;
    std::vector<std::unique_ptr<CRibbonPanel>> m_panels;
    std::wstring m_strKeyTip;
};

// The application menu: its entries top to bottom, and the buttons on its
// bottom edge.
class CRibbonMainCategory : public CRibbonCategory {
public:
    using CRibbonCategory::CRibbonCategory;
    CRibbonButton* Add(std::unique_ptr<CRibbonButton> button);
    CRibbonButton* AddToBottom(std::unique_ptr<CRibbonButton> button);
    const std::vector<std::unique_ptr<CRibbonButton>>& GetItems() const { return m_items; }
    const std::vector<std::unique_ptr<CRibbonButton>>& GetBottom() const { return m_bottom; }

private:
    std::vector<std::unique_ptr<CRibbonButton>> m_items, m_bottom;
};

// The round button at the top left: a picture, a text whose part after a line
// feed is its key tip ("\nf": no label, key tip F), and a tooltip.
class CRibbonApplicationButton {
public:
    bool SetImage(UINT nBitmapID);
    void SetText(const std::wstring& text);
    void SetToolTipText(const std::wstring& text) { m_strToolTip = text; }
    const std::wstring& GetKeyTip() const { return m_strKeyTip; }
    const std::wstring& GetToolTipText() const { return m_strToolTip; }
    const CImageStrip& GetImage() const { return m_image; }

private:
    CImageStrip m_image;
    std::wstring m_strLabel, m_strKeyTip, m_strToolTip;
};

// What lies under a point of the bar.
struct CRibbonHit {
    enum Kind {
        nothing,
        caption, // title row outside any button: moves the window
        appButton,
        tab,
        button,      // a button of an expanded panel
        panelButton, // a collapsed panel
        overflow,    // the button that holds the panels that do not fit
        minimize,
        maximize,
        close,
    };
    Kind kind = nothing;
    int nTab = -1, nPanel = -1, nButton = -1;
    CRibbonButton* pButton = nullptr;

    // The same place of the bar (the button follows from the place).
    bool IsSamePlace(const CRibbonHit& other) const {
        return kind == other.kind && nTab == other.nTab && nPanel == other.nPanel &&
               nButton == other.nButton;
    }
};

class CRibbonToolTip;

class CRibbonBar : public CWnd, public CCommandSurface, public CAccessibleTree {
public:
    static constexpr UINT kDefaultID = 59398;

    CRibbonBar();
    ~CRibbonBar() override;

    // A visible child at the top of `pFrame`. The frame's menu bar goes: the
    // ribbon carries its commands from now on.
    bool Create(CFrameWnd* pFrame, UINT nID = kDefaultID);
    // The application button, `size` pixels square at 96 DPI.
    void SetApplicationButton(CRibbonApplicationButton* pButton, SIZE size);
    CRibbonMainCategory* AddMainCategory(const std::wstring& name, UINT nSmallImages,
                                         UINT nLargeImages);
    CRibbonCategory* AddCategory(const std::wstring& name, UINT nSmallImages, UINT nLargeImages);
    int GetCategoryCount() const { return static_cast<int>(m_categories.size()); }
    CRibbonCategory* GetCategory(int index) const;
    CRibbonMainCategory* GetMainCategory() const { return m_main.get(); }
    void SetActiveCategory(int index);
    int GetActiveCategory() const { return m_nActive; }
    // Finds the first button with this command (panels first, then the menu).
    CRibbonButton* FindByID(UINT nID) const;

    // ---- Geometry ----
    int GetDpi() const { return m_nDpi; }
    // Takes a new DPI (the frame's DPI changed): fonts and layout follow.
    void SetDpi(int dpi);
    int GetHeight() const { return m_layout.height; }
    // Lays the bar out again for its width.
    void RecalcLayout();
    // The frame's title changed: measured again and centred anew.
    void OnTitleChanged();
    // A button's text changed (a choice button's current choice): measured
    // again.
    void OnLabelsChanged();
    const CRibbonLayout& GetLayout() const { return m_layout; }
    // The layout for any width and DPI, measured with this bar's content.
    CRibbonLayout ComputeLayout(int width, int dpi) const;
    CRibbonHit HitTest(POINT ptClient) const;
    // Client rectangle of the button with command `nID` in the active
    // category, empty when it is not shown (its panel collapsed).
    RECT GetButtonRect(UINT nID) const;

    // Draws the whole bar into `hdc` (the window's size).
    void Draw(HDC hdc) const;

    // ---- Commands ----
    void UpdateCommandStates(CCmdTarget& route) override;
    // Runs `nID` along the frame's routing (nothing when it is disabled).
    void RunButton(const CRibbonButton& button);
    // A button chosen in a drop-down or by its key tip: the drop-down and the
    // key tips go, then the button runs.
    void RunChosen(const CRibbonButton& button);

    // ---- Drop-downs ----
    void ShowApplicationMenu();
    // Leaves key tips and closes any drop-down (the frame lost activation).
    void CancelModes();
    // Whether the bar draws the window's title and its minimise, maximise and
    // close buttons (the frame gave it the caption), or the system does.
    void SetDrawsCaption(bool bDraws);
    bool DrawsCaption() const { return m_bDrawsCaption; }
    // The look of the window's buttons while the frame tracks them.
    void SetCaptionButtonState(CRibbonHit::Kind hot, CRibbonHit::Kind pressed);
    void ShowPanelPopup(int panel);
    // The drop-down of the panels behind the overflow button.
    void ShowOverflowPopup();
    // The drop-down of a choice button, below the button (or below the
    // drop-down that shows it); its choices show key tips when asked.
    void ShowChoicePopup(const CRibbonChoiceButton& button, bool bKeyTips = false);
    void ClosePopup();
    CRibbonPopup* GetPopup() const { return m_popup.get(); }

    // ---- Keys ----
    // Offered every key message of the frame before anything else: Alt
    // (pressed and released alone) and the key tips. True when consumed.
    bool PreTranslateKey(const MSG& msg);
    enum class KeyTips { none, top, category, menu, panel };
    KeyTips GetKeyTipLevel() const { return m_keyTips; }
    // The part the arrow keys are on (kind nothing when they are not in use).
    const CRibbonHit& GetKeyFocus() const { return m_focus; }
    // The overflow button's key tip (empty while every panel fits).
    const std::wstring& GetOverflowKeyTip() const { return m_overflowTip.tip; }
    // A drop-down closed by a key goes back to the part that opened it.
    void OnPopupClosedByKey();

    // ---- Tooltip ----
    // Title and description shown for a button: the title from the command's
    // string entry (after the line feed), else the label; the prompt as the
    // description.
    static void GetToolTip(const CRibbonButton& button, std::wstring& title,
                           std::wstring& description);
    // The tooltip window (null until the bar is created).
    HWND GetToolTipWindow() const;
    // The text it shows now: title and description (both empty when hidden).
    void GetShownToolTip(std::wstring& title, std::wstring& description) const;

    // ---- Screen readers (accessible.h) ----
    std::vector<int> AccChildren(int node) const override;
    bool AccProps(int node, CAccProps& props) const override;
    bool AccDoDefault(int node) override;
    int AccFocus() const override;
    // What the parts of a drop-down and of the bar say about a button.
    void ButtonAccProps(const CRibbonButton& button, const RECT& screen, bool shown,
                        const std::wstring& keyPath, CAccProps& props) const;
    // The keys that reach a part: "Alt, " and the key tips on the way.
    std::wstring KeyPath(const std::wstring& tip, bool inMenu) const;

    // The fonts and pictures the bar and its drop-downs draw with.
    HFONT GetFont() const { return m_font; }
    HFONT GetBoldFont() const { return m_fontBold; }
    // The width of a label in the bar's font, as it is drawn (no mnemonics).
    int LabelWidth(const std::wstring& label) const;
    // The width a button's label takes: its widest text (GetShownTexts).
    int ButtonLabelWidth(const CRibbonButton& button) const;
    const CImageStrip* PanelIcons() const;
    // The frame the bar belongs to (its drop-downs are owned by it).
    CFrameWnd* GetFrame() const { return m_pFrame; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnDestroy() override;

private:
    void AssignKeyTips();
    void SetHot(const CRibbonHit& hit);
    void OnMouseMove(POINT pt);
    void OnLButtonDown(POINT pt);
    void OnLButtonUp(POINT pt);
    void SetKeyTips(KeyTips level);
    bool OnKeyTipKey(UINT vk);
    void UpdateToolTip();
    void HideToolTip();
    void CreateFonts();
    // Arrow keys after Alt or F10.
    bool OnNavigateKey(UINT vk);
    void SetKeyFocus(const CRibbonHit& place);
    std::vector<CRibbonHit> FocusPlaces(bool topRow) const;
    bool PressFocus();
    // The screen reader's tree, built on every question (it is small).
    struct AccNode {
        enum Kind { root, appButton, menuEntry, tabList, tab, panel, button, overflow };
        Kind kind = root;
        int parent = -1;
        int nTab = -1, nPanel = -1, nIndex = -1;
        CRibbonButton* pButton = nullptr;
    };
    std::vector<AccNode> AccNodes() const;
    int AccNodeOf(const CRibbonHit& place) const;
    CRibbonLayoutInput LayoutInput(int width, int dpi) const;

    CFrameWnd* m_pFrame = nullptr;
    CRibbonApplicationButton* m_pAppButton = nullptr;
    SIZE m_appButtonSize{45, 45};
    std::unique_ptr<CRibbonMainCategory> m_main;
    std::vector<std::unique_ptr<CRibbonCategory>> m_categories;
    int m_nActive = 0;
    int m_nDpi = 96;
    bool m_bDrawsCaption = true;
    CRibbonLayout m_layout;
    CFontHandle m_font, m_fontBold;
    CMemoryDC m_measureDC; // text widths for layouts of any DPI
    // Text widths of the last measurement: a resize only lays out again.
    struct Measured {
        int dpi = -1;
        int active = -1;
        std::size_t elements = 0;
        bool drawsCaption = false;
        std::wstring title;
        CRibbonLayoutInput input;
    };
    mutable Measured m_measured;

    CRibbonHit m_hot, m_pressed;
    bool m_bTracking = false; // WM_MOUSELEAVE requested
    std::unique_ptr<CRibbonPopup> m_popup;
    // A drop-down that gave way to another from inside its own window
    // procedure (a choice button in a folded panel): kept until the next one.
    std::unique_ptr<CRibbonPopup> m_retiredPopup;
    std::unique_ptr<CRibbonToolTip> m_toolTip;
    CRibbonHit m_tipFor;
    bool m_bTipTimer = false;

    struct OverflowTip {
        std::wstring tip;
        void SetKeyTip(std::wstring t) { tip = std::move(t); }
    } m_overflowTip;
    CRibbonHit m_focus;  // the arrow keys' part
    CRibbonHit m_opener; // the part whose drop-down is open
    CAccessibleHost m_access{*this};

    KeyTips m_keyTips = KeyTips::none;
    bool m_bAltArmed = false;
    bool m_bSwallowAltUp = false; // the Alt that left key tips
};

// A drop-down of the bar: the application menu, the buttons of a collapsed
// panel, or the panels behind the overflow button. It holds the mouse while
// open, so a click anywhere else closes it, and the bar hands it every key.
class CRibbonPopup : public CWnd, public CAccessibleTree {
public:
    enum class Kind { menu, panel, overflow, choices };
    struct Item {
        CRibbonButton* pButton = nullptr;
        RECT rect{};
        bool bottom = false; // on the menu's bottom edge
        int group = 0;       // which of the popup's panels holds it
    };

    // `panels`: the panels shown (one for a folded panel; none for the menu).
    CRibbonPopup(CRibbonBar& bar, Kind kind, const CRibbonCategory* category,
                 std::vector<int> panels);
    // The choices of `button`.
    CRibbonPopup(CRibbonBar& bar, const CRibbonChoiceButton& button);
    ~CRibbonPopup() override;
    // Shows the popup with its top left at `ptScreen`, without taking the focus.
    bool Open(POINT ptScreen);
    void Close();
    Kind GetKind() const { return m_kind; }
    // The (first) panel shown, -1 for the menu.
    int GetPanel() const { return m_panels.empty() ? -1 : m_panels.front(); }
    const std::vector<int>& GetPanels() const { return m_panels; }
    const std::vector<Item>& GetItems() const { return m_items; }
    // Client rectangle of the entry with command `nID` (empty when none).
    RECT GetItemRect(UINT nID) const;
    void Draw(HDC hdc) const;
    // Whether the entries show their key tips (the bar's key tip level is the
    // drop-down's).
    void ShowKeyTips(bool bShow) { m_bShowKeyTips = bShow; }
    bool ShowsKeyTips() const { return m_bShowKeyTips; }
    // The entry the keys are on (-1: none yet).
    int GetHot() const { return m_nHot; }
    void SetHot(int item);
    // A key while the popup is open: arrows move, Enter or Space runs the
    // entry, a key tip's letter runs its entry. True when the key was used.
    bool OnKey(UINT vk);

    std::vector<int> AccChildren(int node) const override;
    bool AccProps(int node, CAccProps& props) const override;
    bool AccDoDefault(int node) override;
    int AccFocus() const override { return m_nHot >= 0 ? m_nHot + 1 : -1; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    int ItemAt(POINT pt) const;
    void Build();
    void Run(int item);
    void BuildChoices();
    void DrawChoices(HDC hdc) const;
    CRibbonBar& m_bar;
    Kind m_kind;
    const CRibbonCategory* m_pCategory;
    const CRibbonChoiceButton* m_pChoices = nullptr;
    std::vector<int> m_panels;
    std::vector<RECT> m_groups; // each panel's area
    std::vector<Item> m_items;
    SIZE m_size{};
    int m_nHot = -1, m_nPressed = -1;
    bool m_bClosing = false;
    bool m_bShowKeyTips = false;
    bool m_bMouseSeen = false;
    POINT m_lastMouse{};
    CAccessibleHost m_access{*this};
};
