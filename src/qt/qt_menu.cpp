/*
 * Walks a forms menu tree into a QMenu, recursing into submenus, and records each leaf action with
 * its item so that the QAction chosen can be mapped back; MenuOrigin shifts the point a menu opens
 * at by its alignment.
 */
#include "qt/qt_menu.h"

#include <QActionGroup>

#include "forms/menu.h"

namespace blrqt {
namespace {

void Fill(QMenu& menu, const forms::TMenuItem& parent,
          std::map<QAction*, forms::TMenuItem*>& leaves) {
  // Radio groups are per menu level, keyed by GroupIndex; each is parented to the menu, so it goes
  // with it.
  std::map<int, QActionGroup*> radioGroups;
  for (const auto& item : parent.Items()) {
    if (item->IsSeparator()) {
      menu.addSeparator();
      continue;
    }
    const QString text = QString::fromStdString(forms::ShownAsItStands(item->Caption, '&'));
    // An item with children becomes a submenu and never a leaf, so it maps to no item.
    if (!item->Items().empty()) {
      QMenu* sub = menu.addMenu(text);
      sub->setEnabled(item->Enabled);
      Fill(*sub, *item, leaves);
      continue;
    }
    QAction* action = menu.addAction(text);
    action->setEnabled(item->Enabled);
    const forms::MenuMark mark = forms::MarkOf(*item);
    if (item->RadioItem) {
      // In an exclusive group Qt draws the mark as a bullet (kBullet).
      QActionGroup*& group = radioGroups[item->GroupIndex];
      if (!group) group = new QActionGroup(&menu);
      action->setActionGroup(group);
    }
    action->setCheckable(mark != forms::MenuMark::kNone);
    action->setChecked(mark != forms::MenuMark::kNone);
    leaves[action] = item.get();
  }
}

}  // namespace

std::map<QAction*, forms::TMenuItem*> FillMenu(QMenu& menu, const forms::TMenuItem& parent) {
  std::map<QAction*, forms::TMenuItem*> leaves;
  Fill(menu, parent, leaves);
  return leaves;
}

QPoint MenuOrigin(QPoint at, int width, forms::TPopupAlignment alignment) {
  switch (alignment) {
    case forms::TPopupAlignment::paRight:
      // The menu's right edge goes at the point, e.g. x 500 and width 120 give 380; centring gives
      // 440.
      return QPoint(at.x() - width, at.y());
    case forms::TPopupAlignment::paCenter:
      return QPoint(at.x() - width / 2, at.y());
    default:
      return at;
  }
}

}  // namespace blrqt
