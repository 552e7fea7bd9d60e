/*
 * Builds the menu item tree, keeps radio groups exclusive and prepares captions for toolkits that
 * read access keys. It opens popup menus one at a time through the application's backend and runs
 * the chosen item only after the menu has closed.
 */
#include "forms/menu.h"

#include "forms/application.h"
#include "forms/form.h"

namespace forms {

TMenuItem::TMenuItem(std::string name, std::string caption)
    : TComponent(std::move(name)), Caption(std::move(caption)) {}

TMenuItem& TMenuItem::Add(std::unique_ptr<TMenuItem> item) {
  item->parent_ = this;
  items_.push_back(std::move(item));
  return *items_.back();
}

void TMenuItem::setChecked(bool checked) {
  checked_ = checked;
  // Unchecking an item, or checking a non-radio item or one without a parent, touches no other
  // item.
  if (!checked || !RadioItem || !parent_) return;
  for (auto& sibling : parent_->items_) {
    if (sibling.get() != this && sibling->RadioItem && sibling->GroupIndex == GroupIndex)
      sibling->checked_ = false;
  }
}

void TMenuItem::Click() {
  if (!Enabled || !items_.empty() || !OnClick) return;
  OnClick(this);
}

TMenuItem* TMenuItem::Find(std::string_view name) {
  if (Name() == name) return this;
  for (auto& item : items_) {
    if (TMenuItem* found = item->Find(name)) return found;
  }
  return nullptr;
}

std::string ShownAsItStands(std::string_view caption, char marker) {
  std::string text;
  text.reserve(caption.size());
  for (char c : caption) {
    // Each marker is doubled: with marker '&', "A&B" becomes "A&&B".
    if (c == marker) text += marker;
    text += c;
  }
  return text;
}

MenuMark MarkOf(const TMenuItem& item) {
  if (!item.Checked()) return MenuMark::kNone;
  return item.RadioItem ? MenuMark::kBullet : MenuMark::kCheck;
}

TPopupMenu::TPopupMenu(TForm& owner, std::string name)
    : TComponent(name), Items(name + ".Items", ""), owner_(owner) {}

void TPopupMenu::Popup(int x, int y) {
  TApplication& app = owner_.App();
  if (app.menuOpen_ || app.Terminated()) return;
  struct Open {
    bool& open;
    explicit Open(bool& open) : open(open) { open = true; }
    ~Open() { open = false; }
  };
  TMenuItem* chosen = nullptr;
  {
    // The guard clears menuOpen_ when the block ends, even if the backend throws, so a failed
    // opening does not block later menus.
    const Open open(app.menuOpen_);
    chosen = app.Native().PopupMenu(Items, Point{x, y}, Alignment);
  }
  // The menu is closed by now.
  if (chosen) app.Dispatch([chosen] { chosen->Click(); });
}

}  // namespace forms
