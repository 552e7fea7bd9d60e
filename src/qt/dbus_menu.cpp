#include "qt/dbus_menu.h"

#include <QDBusError>
#include <QDBusMessage>
#include <utility>

#include "forms/menu.h"
#include "qt/qt_text.h"

namespace blrqt {

QString DBusMenuLabel(std::string_view caption) {
  return FromUtf8(forms::ShownAsItStands(caption, '_'));
}

namespace {
// A host opening the menu and its submenus makes a few dozen calls; more than this is a peer to
// slow down.
constexpr double kBurst = 64, kPerSecond = 16;
}  // namespace

DBusMenu::DBusMenu(forms::TraySink& sink, TaskQueue& queue)
    : sink_(sink), queue_(queue), budget_(kBurst, kPerSecond) {
  rows_ = Renumber();
}

void DBusMenu::SetRoot(const forms::TMenuItem* root) {
  root_ = root;
  Refresh();
}

bool DBusMenu::Refresh() {
  Rows rows = Renumber();
  if (rows == rows_) return false;
  // An id keeps its kind, so it keeps its keys: no key is ever removed from a kept item.
  DBusMenuItemList changed;
  for (const auto& [id, row] : rows) {
    const auto before = rows_.find(id);
    if (id != 0 && before != rows_.end() && before->second.properties != row.properties)
      changed.push_back(DBusMenuItem{id, row.properties});
  }
  rows_ = std::move(rows);
  ++revision_;
  // Both go out: Plasma applies ItemsPropertiesUpdated to every item it has built, those of
  // submenus too, where on LayoutUpdated(revision, 0) it fetches the top level only; other hosts
  // follow LayoutUpdated alone, and one that follows both reads the same values again.
  if (!changed.isEmpty()) emit ItemsPropertiesUpdated(changed, {});
  emit LayoutUpdated(revision_, 0);
  return true;
}

DBusMenu::Rows DBusMenu::Renumber() {
  Rows rows;
  std::map<const forms::TMenuItem*, Known> seen;
  Row root{{}, {{QStringLiteral("children-display"), QStringLiteral("submenu")}}};
  for (const auto& child : (root_ ? *root_ : empty_).Items())
    root.children.push_back(Visit(*child, rows, seen));
  rows.emplace(0, std::move(root));
  // Numbers stay with their items and are never given again; gone items take theirs along.
  ids_ = std::move(seen);
  std::erase_if(checkable_, [&](const forms::TMenuItem* item) { return !ids_.contains(item); });
  return rows;
}

int DBusMenu::Visit(const forms::TMenuItem& item, Rows& rows,
                    std::map<const forms::TMenuItem*, Known>& seen) {
  std::vector<int> children;
  for (const auto& child : item.Items()) children.push_back(Visit(*child, rows, seen));
  const Kind kind{item.IsSeparator(), !item.Items().empty(), ToggleOf(item)};
  // A submenu whose rows changed is renewed too: on LayoutUpdated(revision, 0) Plasma fetches the
  // top level only, and a submenu's rows only while it has none.
  const auto known = ids_.find(&item);
  const bool same =
      known != ids_.end() && known->second.kind == kind && known->second.children == children;
  const int id = same ? known->second.id : nextId_++;
  rows.emplace(id, Row{children, Properties(item, kind)});
  seen.emplace(&item, Known{id, kind, std::move(children)});
  return id;
}

DBusMenu::Toggle DBusMenu::ToggleOf(const forms::TMenuItem& item) {
  if (item.IsSeparator()) return Toggle::kNone;
  if (item.RadioItem) return Toggle::kRadio;
  // The forms layer does not say which items can carry a mark, only which carry one now: a leaf
  // is a checkmark item from the first time it is seen checked, and stays one, as its
  // toggle-type may not change while hosts know its id (Visit renews it).
  if (forms::MarkOf(item) == forms::MenuMark::kCheck && item.Items().empty())
    checkable_.insert(&item);
  return checkable_.contains(&item) ? Toggle::kCheckmark : Toggle::kNone;
}

QVariantMap DBusMenu::Properties(const forms::TMenuItem& item, const Kind& kind) {
  // Every property hosts apply is said each time: Plasma keeps what a reply leaves out.
  QVariantMap p{
      {QStringLiteral("enabled"), item.Enabled},
      {QStringLiteral("visible"), true},
  };
  if (kind.separator) {
    p[QStringLiteral("type")] = QStringLiteral("separator");
    return p;
  }
  p[QStringLiteral("label")] = DBusMenuLabel(item.Caption);
  p[QStringLiteral("toggle-type")] = kind.toggle == Toggle::kRadio ? QStringLiteral("radio")
                                     : kind.toggle == Toggle::kCheckmark
                                         ? QStringLiteral("checkmark")
                                         : QString();
  // An item that cannot be toggled has no state by the rules (their -1 reads "indeterminate" to
  // a host that looks at the state alone): 0, off, reads right to every host.
  const bool marked = forms::MarkOf(item) != forms::MenuMark::kNone;
  p[QStringLiteral("toggle-state")] = kind.toggle != Toggle::kNone && marked ? 1 : 0;
  if (kind.submenu) p[QStringLiteral("children-display")] = QStringLiteral("submenu");
  return p;
}

const forms::TMenuItem* DBusMenu::Find(int id) const {
  const forms::TMenuItem& root = root_ ? *root_ : empty_;
  if (id == 0) return &root;
  // Through the items that are there now: a number of a gone item finds nothing.
  std::function<const forms::TMenuItem*(const forms::TMenuItem&)> search =
      [&](const forms::TMenuItem& parent) -> const forms::TMenuItem* {
    for (const auto& child : parent.Items()) {
      if (IdOf(*child) == id) return child.get();
      if (const forms::TMenuItem* found = search(*child)) return found;
    }
    return nullptr;
  };
  return search(root);
}

int DBusMenu::IdOf(const forms::TMenuItem& item) const {
  const auto it = ids_.find(&item);
  return it == ids_.end() ? -1 : it->second.id;
}

namespace {

QVariantMap Only(const QVariantMap& all, const QStringList& names) {
  if (names.isEmpty()) return all;
  QVariantMap some;
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (names.contains(it.key())) some.insert(it.key(), it.value());
  }
  return some;
}

}  // namespace

DBusMenuLayout DBusMenu::Layout(int id, int depth, const QStringList& names) const {
  const Row& row = rows_.at(id);
  DBusMenuLayout layout{id, Only(row.properties, names), {}};
  if (depth == 0) return layout;
  for (int child : row.children)
    layout.children.push_back(Layout(child, depth < 0 ? -1 : depth - 1, names));
  return layout;
}

bool DBusMenu::Given(int id) {
  if (rows_.contains(id)) return true;
  if (calledFromDBus()) {
    sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no menu item %1").arg(id));
  }
  return false;
}

std::function<void(const QList<QVariant>&)> DBusMenu::HoldReply() {
  if (!calledFromDBus()) return [](const QList<QVariant>&) {};
  setDelayedReply(true);
  return [call = message(), bus = connection()](const QList<QVariant>& args) mutable {
    // A peer gone meanwhile, or one that stopped waiting: the bus drops the answer.
    bus.send(call.createReply(args));
  };
}

void DBusMenu::Open(std::function<void(bool changed)> done) {
  opening_.push_back(std::move(done));
  if (opening_.size() > 1) return;
  queue_.Post([this] {
    const uint before = revision_;
    sink_.NativeTrayMenuOpening();
    Refresh();
    const bool changed = revision_ != before;
    for (const auto& waiting : std::exchange(opening_, {})) waiting(changed);
  });
}

bool DBusMenu::Refused() {
  if (!calledFromDBus() || budget_.Take(message().service())) return false;
  sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"),
                 QStringLiteral("too many calls; ask again later"));
  return true;
}

bool DBusMenu::Opens(int id, const QString& eventId) const {
  return id == 0 && eventId == QLatin1String("opened") && !openedByAboutToShow_;
}

void DBusMenu::Handle(int id, const QString& eventId, std::function<void(bool changed)> done) {
  if (Opens(id, eventId)) {
    Open(std::move(done));
  } else if (eventId == QLatin1String("clicked")) {
    // Looked up again when it runs; the layer checks that a person could have chosen it. One
    // choice at a time, as from a person's menu: those that come before it ran are dropped.
    if (id != 0 && !choiceQueued_) {
      choiceQueued_ = true;
      queue_.Post([this, id] {
        choiceQueued_ = false;
        if (const forms::TMenuItem* item = Find(id)) sink_.NativeTrayMenuChosen(*item);
      });
    }
  } else if (id == 0 &&
             (eventId == QLatin1String("opened") || eventId == QLatin1String("closed"))) {
    openedByAboutToShow_ = false;
  }
}

uint DBusMenu::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                         DBusMenuLayout& layout) {
  if (Refused()) return 0;
  Refresh();
  if (!Given(parentId)) return 0;
  layout = Layout(parentId, recursionDepth, propertyNames);
  return revision_;
}

QList<DBusMenuItem> DBusMenu::GetGroupProperties(const QList<int>& ids,
                                                 const QStringList& propertyNames) {
  if (Refused()) return {};
  Refresh();
  // Each item once, however often it is named: the answer is never larger than the menu.
  std::set<int> wanted;
  for (int id : ids)
    if (rows_.contains(id)) wanted.insert(id);
  if (ids.isEmpty()) {
    for (const auto& [id, row] : rows_)
      if (id != 0) wanted.insert(id);
  }
  DBusMenuItemList out;
  for (int id : wanted)
    out.push_back(DBusMenuItem{id, Only(rows_.at(id).properties, propertyNames)});
  return out;
}

QDBusVariant DBusMenu::GetProperty(int id, const QString& name) {
  if (Refused()) return {};
  Refresh();
  if (!Given(id)) return {};
  const QVariantMap& all = rows_.at(id).properties;
  if (all.contains(name)) return QDBusVariant(all.value(name));
  static const QVariantMap defaults{
      {QStringLiteral("type"), QStringLiteral("standard")},
      {QStringLiteral("label"), QString()},
      {QStringLiteral("enabled"), true},
      {QStringLiteral("visible"), true},
      {QStringLiteral("icon-name"), QString()},
      {QStringLiteral("toggle-type"), QString()},
      {QStringLiteral("toggle-state"), -1},
      {QStringLiteral("children-display"), QString()},
  };
  if (defaults.contains(name)) return QDBusVariant(defaults.value(name));
  if (calledFromDBus()) {
    sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no property %1").arg(name));
  }
  return {};
}

void DBusMenu::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
  if (Refused()) return;
  Refresh();
  if (!Given(id)) return;
  // An opening is answered once it has run; anything else at once.
  if (Opens(id, eventId)) return Handle(id, eventId, [reply = HoldReply()](bool) { reply({}); });
  Handle(id, eventId, [](bool) {});
}

QList<int> DBusMenu::EventGroup(const QList<DBusMenuEvent>& events) {
  if (Refused()) return {};
  Refresh();
  QList<int> errors;
  for (const DBusMenuEvent& e : events) {
    if (!rows_.contains(e.id)) {
      errors.push_back(e.id);
    } else {
      Handle(e.id, e.eventId, [](bool) {});
    }
  }
  return errors;
}

bool DBusMenu::AboutToShow(int id) {
  if (Refused()) return false;
  Refresh();
  if (!Given(id) || id != 0) return false;
  openedByAboutToShow_ = true;
  // Answered once the opening has run: hosts open the menu when the answer comes.
  Open([reply = HoldReply()](bool changed) { reply({changed}); });
  return false;
}

QList<int> DBusMenu::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
  if (Refused()) return {};
  Refresh();
  idErrors.clear();
  bool root = false;
  for (int id : ids) {
    if (!rows_.contains(id)) {
      idErrors.push_back(id);
    } else if (id == 0) {
      root = true;
    }
  }
  if (!root) return {};
  openedByAboutToShow_ = true;
  Open([reply = HoldReply(), errors = idErrors](bool changed) {
    reply(
        {QVariant::fromValue(changed ? QList<int>{0} : QList<int>{}), QVariant::fromValue(errors)});
  });
  return {};
}

}  // namespace blrqt
