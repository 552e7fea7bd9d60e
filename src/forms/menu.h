// Menus: the items (TMenuItem, a tree with check marks and radio groups) and the popup menu
// (TPopupMenu) that the window and the tray icon open.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "forms/component.h"
#include "forms/types.h"

namespace forms {

class TForm;

class TMenuItem : public TComponent {
 public:
  TMenuItem(std::string name, std::string caption);
  std::string Caption;  // "-" makes a separator
  bool Checked() const { return checked_; }
  // Sets the mark; a radio item being checked clears its radio siblings of the same group.
  void setChecked(bool checked);
  bool Enabled = true;
  bool RadioItem = false;
  int GroupIndex = 0;
  TNotifyEvent OnClick;
  // Runs OnClick as choosing the item does: a greyed item or a submenu runs nothing.
  void Click();
  TMenuItem* Parent() const { return parent_; }
  const std::vector<std::unique_ptr<TMenuItem>>& Items() const { return items_; }
  TMenuItem& Add(std::unique_ptr<TMenuItem> item);
  bool IsSeparator() const { return Caption == "-"; }
  // The item of this name at any depth below (or this one), nullptr if none.
  TMenuItem* Find(std::string_view name);

 private:
  bool checked_ = false;
  TMenuItem* parent_ = nullptr;
  std::vector<std::unique_ptr<TMenuItem>> items_;
};

// What every menu shows of an item, the window's and the tray's and a host's copy alike.
// A caption is shown as it stands: "&" is a character like any other, never the mark of an access
// key, and no item has one.
// The text to give a toolkit that takes `marker` before a character as the mark of its access
// key: each marker is doubled, so it shows as itself.
std::string ShownAsItStands(std::string_view caption, char marker);

enum class MenuMark { kNone, kCheck, kBullet };
// Only a checked item carries a mark; a radio item's is a bullet.
MenuMark MarkOf(const TMenuItem& item);

// The menu of a form, opened by a right click on it, the context key or its tray icon.
class TPopupMenu : public TComponent {
 public:
  TPopupMenu(TForm& owner, std::string name);
  TMenuItem Items;
  TPopupAlignment Alignment = TPopupAlignment::paLeft;
  bool AutoPopup = true;
  // Opens the menu at a screen point, waits for it to close, then runs the chosen item. Does
  // nothing while a menu is open (one menu at a time, never one inside another's loop) or once
  // the application is terminated.
  void Popup(int x, int y);
  TMenuItem* Find(std::string_view name) { return Items.Find(name); }
  TForm& Owner() const { return owner_; }

 private:
  TForm& owner_;
};

}  // namespace forms
