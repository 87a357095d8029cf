// The explorer bar: collapsible groups of command items in one child window, painted in one of
// four styles. The model (groups, items, their records) and the window (painting, mouse,
// toggling, skin files) are split over the ExplorerBar*.cpp files; this is their one class.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "uilib/include/Lacquera.h"
#include "uilib/skin/FontSet.h"

namespace lqa {

// Item flags.
enum : DWORD {
    kItemSelected = 1,
    kItemDisabled = 4,
    kItemHot = 0x40,
};

struct ExplorerItem {
    std::wstring text;
    UINT id = 0;
    int image = -1;
    DWORD flags = 0;
    int pictogram = -1;
    int alpha = 255;
    LONG_PTR data = 0;
    bool isStatic = false;
    RECT hit = {};   // content coordinates
    RECT area = {};  // the item's whole row
    int height = 0;
};

struct ExplorerGroup {
    std::wstring text;
    bool collapsed = false;
    bool header = true;
    bool dirty = true;
    int id = 0;
    LONG_PTR data = 0;
    int scheme = -1;
    RECT rect = {};  // the header, content coordinates
    int height = 0;  // header and, when expanded, the items
    std::vector<std::unique_ptr<ExplorerItem>> items;
};

// One state of a skin-image header or item: three pieces and the text's look.
struct ExplorerSkinPart {
    LQARECT left = {}, middle = {}, right = {};
    LQACOLOR text = 0;
    uint32_t attributes = 0;
    int textLeft = -1, textRight = -1;
};

// One state of a skin-colour-scheme header or item.
struct ExplorerSchemeState {
    LQACOLOR border = kLqaNoColor;
    LQACOLOR background[2] = {kLqaNoColor, kLqaNoColor};
    LQACOLOR text = 0;
    uint32_t attributes = 0;
    LQARECT icon = {};
};

struct ExplorerSchemeGroup {
    std::string name;
    ExplorerSchemeState header[4];  // collapsed, collapsed hot, expanded, expanded hot
    ExplorerSchemeState item[5];    // normal, hot, selected, selected hot, disabled
};

// Skin-image pieces: headers by state, items by kind and state.
enum { kHeaderExpanded, kHeaderCollapsed, kHeaderHotCollapsed, kHeaderHotExpanded, kHeaderParts };
enum { kItemKindPlain, kItemKindLast, kItemKindRoot, kItemKinds };
enum { kItemNormal, kItemSel, kItemHotState, kItemHotSel, kItemStates };
enum { kImagesNormal, kImagesSelected, kImagesHot, kImagesHotSelected, kImagesPictograms, kImageStrips };

class CExplorerBar {
public:
    explicit CExplorerBar(HWND hwnd);
    ~CExplorerBar();
    CExplorerBar(const CExplorerBar &) = delete;
    CExplorerBar &operator=(const CExplorerBar &) = delete;

    LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp);

private:
    // ---- model (ExplorerBarModel.cpp)
    ExplorerGroup *Group(WPARAM index) const;
    ExplorerItem *FindItem(UINT id, ExplorerGroup **group = nullptr, size_t *position = nullptr) const;
    int GroupIndex(const ExplorerGroup *group) const;
    LRESULT AddGroup(int position, const wchar_t *text, int id);
    LRESULT AddItem(WPARAM index, int position, const wchar_t *text, UINT id, int image, bool isStatic);
    LRESULT LoadMenu(const EBMENU *record);
    LRESULT DeleteGroup(WPARAM index);
    void DeleteAllGroups();
    LRESULT MoveGroup(WPARAM from, LPARAM to);
    LRESULT DeleteItem(UINT id);
    LRESULT MoveItem(UINT id, ExplorerGroup *group, size_t position);
    LRESULT SelectItem(UINT id, bool select);
    LRESULT NextItem(UINT id, bool forward, bool wrap) const;
    LRESULT SetImageList(const EBIMAGELIST *record);
    LRESULT SetGroupState(WPARAM index, bool expand);
    LRESULT ShowHeader(WPARAM index, bool show);
    // Size-prefixed records: at most the caller's stated size is written.
    LRESULT ItemInfo(const ExplorerItem *item, size_t position, void *record, bool wide) const;
    LRESULT GroupInfo(WPARAM index, void *record, bool wide) const;
    LRESULT StateColors(WPARAM index, void *record, bool header) const;

    // ---- layout (ExplorerBarLayout.cpp)
    int HeaderHeight(const ExplorerGroup &group);
    int ItemHeight(const ExplorerGroup &group, size_t position);
    int HeaderWidth(HDC hdc, const ExplorerGroup &group);
    int ItemWidth(HDC hdc, const ExplorerItem &item);
    void Relayout();
    void UpdateScrollBar();
    LRESULT IdealWidth(bool onlyExpanded);
    int ScrollPos() const;
    void OnVScroll(int code);
    HFONT HeaderFont(uint32_t attributes);
    HFONT ItemFont(uint32_t attributes);

    // ---- painting (ExplorerBarPaint.cpp)
    void Paint(HDC hdc);
    void PaintBackground(HDC hdc, const RECT &content);
    void PaintHeader(HDC hdc, const ExplorerGroup &group);
    void PaintItem(HDC hdc, const ExplorerGroup &group, size_t position);
    void PaintSelectedPictogram(HDC hdc, const RECT &content);
    void DrawSkinPieces(HDC hdc, const ExplorerSkinPart &part, const RECT &rect);
    const ExplorerSchemeGroup *SchemeOf(const ExplorerGroup &group) const;
    int HeaderState(const ExplorerGroup &group) const;
    int ItemState(const ExplorerItem &item) const;

    // ---- window (ExplorerBarWindow.cpp)
    void OnMouseMove(POINT client);
    void OnMouseLeave();
    void OnLButtonDown();
    void OnLButtonUp(POINT client);
    BOOL OnSetCursor();
    void HitTest(POINT content, ExplorerGroup **group, ExplorerItem **item) const;
    void SetHot(ExplorerGroup *group, ExplorerItem *item);
    void ToggleGroup(ExplorerGroup *group);
    void Animate(ExplorerGroup *group);
    LRESULT Notify(const ExplorerGroup &group, UINT code);
    void Invalidate() { InvalidateRect(m_hwnd, nullptr, FALSE); }
    // After a change of the model: lays the bar out again, repaints it and answers 1.
    LRESULT Changed()
    {
        Relayout();
        Invalidate();
        return 1;
    }

    // ---- skin files (ExplorerBarSkin.cpp)
    LRESULT LoadSkin(const wchar_t *path);
    LRESULT SetBackgroundImage(UINT size, DWORD flags, const wchar_t *file, int x, int y);
    LRESULT SetSchemeGroup(WPARAM index, const char *name);
    HICON ItemIcon(UINT id) const;
    void DropSkin();

    HWND m_hwnd;
    int m_style = EBS_STYLE_SYSTEM;
    bool m_singleExpand = false;
    std::vector<std::unique_ptr<ExplorerGroup>> m_groups;
    ExplorerGroup *m_hotGroup = nullptr;
    ExplorerItem *m_hotItem = nullptr;
    ExplorerItem *m_selected = nullptr;
    HIMAGELIST m_images = nullptr;
    LQACOLOR m_background[2] = {16105118, 16440004};
    bool m_backgroundVertical = false;
    ISkin *m_skin = nullptr;
    ExplorerSkinPart m_headerParts[kHeaderParts];
    ExplorerSkinPart m_itemParts[kItemKinds][kItemStates];
    LQARECT m_itemImages[kImageStrips] = {};
    std::vector<ExplorerSchemeGroup> m_schemeGroups;
    DWORD m_bkFlags = 0;
    ISkin *m_bkImage = nullptr;
    int m_bkX = 0, m_bkY = 0;
    int m_animOffset = 0;
    ExplorerGroup *m_animGroup = nullptr;
    int m_contentHeight = 0;
    bool m_tracking = false;
    bool m_captured = false;
    CFontSet m_headerFonts;
    CFontSet m_itemFonts;
};

// Creates the bar at WM_NCCREATE and frees it at WM_NCDESTROY.
LRESULT CALLBACK ExplorerBarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

} // namespace lqa
