#include "win32/win32_menu.h"

#include <string>
#include <vector>

#include "forms/menu.h"
#include "win32/handle.h"

namespace blrwin {
namespace {

// Appends the children of parent; a leaf's command id is its place in leaves, plus one.
void Fill(HMENU menu, const forms::TMenuItem& parent, std::vector<forms::TMenuItem*>& leaves) {
  for (const auto& item : parent.Items()) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    if (item->IsSeparator()) {
      info.fMask = MIIM_FTYPE;
      info.fType = MFT_SEPARATOR;
      InsertMenuItemW(menu, GetMenuItemCount(menu), TRUE, &info);
      continue;
    }
    std::wstring text = Wide(forms::ShownAsItStands(item->Caption, '&'));
    MenuHandle sub;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
    info.fType = MFT_STRING;
    info.fState = item->Enabled ? MFS_ENABLED : MFS_GRAYED;
    info.dwTypeData = text.data();
    if (!item->Items().empty()) {
      sub.reset(CreatePopupMenu());
      Fill(sub.get(), *item, leaves);
      info.fMask |= MIIM_SUBMENU;
      info.hSubMenu = sub.get();
    } else {
      leaves.push_back(item.get());
      info.fMask |= MIIM_ID;
      info.wID = static_cast<UINT>(leaves.size());
      const forms::MenuMark mark = forms::MarkOf(*item);
      if (mark == forms::MenuMark::kBullet) info.fType |= MFT_RADIOCHECK;
      if (mark != forms::MenuMark::kNone) info.fState |= MFS_CHECKED;
    }
    // Once in, the submenu goes with its parent.
    if (InsertMenuItemW(menu, GetMenuItemCount(menu), TRUE, &info)) sub.release();
  }
}

UINT AlignmentFlags(forms::TPopupAlignment alignment) {
  switch (alignment) {
    case forms::TPopupAlignment::paRight:
      return TPM_RIGHTALIGN;  // the top-right corner at the point
    case forms::TPopupAlignment::paCenter:
      return TPM_CENTERALIGN;
    default:
      return TPM_LEFTALIGN;
  }
}

}  // namespace

forms::TMenuItem* TrackMenu(const forms::TMenuItem& root, forms::Point screen,
                            forms::TPopupAlignment alignment, HWND owner) {
  const MenuHandle menu(CreatePopupMenu());  // and the submenus in it
  std::vector<forms::TMenuItem*> leaves;
  Fill(menu.get(), root, leaves);
  if (GetMenuItemCount(menu.get()) <= 0) return nullptr;
  // The owner in front, and a message to it after: otherwise a click elsewhere leaves the menu
  // open, and a second menu opened from the tray closes at once.
  SetForegroundWindow(owner);
  const UINT flags =
      AlignmentFlags(alignment) | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY;
  const auto chosen =
      static_cast<UINT>(TrackPopupMenu(menu.get(), flags, screen.x, screen.y, 0, owner, nullptr));
  PostMessageW(owner, WM_NULL, 0, 0);
  return chosen >= 1 && chosen <= leaves.size() ? leaves[chosen - 1] : nullptr;
}

}  // namespace blrwin
