#include "qt/dbus_menu.h"

#include <QDBusError>
#include <QDBusMessage>

#include "forms/forms.h"
#include "qt/qt_text.h"

namespace blrqt {

QString DBusMenuLabel(std::string_view caption) {
  const QString in = FromUtf8(caption);
  QString out;
  for (qsizetype i = 0; i < in.size(); ++i) {
    const QChar c = in[i];
    if (c == QLatin1Char('_')) {
      out += QLatin1String("__");
    } else if (c != QLatin1Char('&') || i + 1 == in.size()) {
      out += c;  // a lone "&" at the end marks nothing
    } else if (in[i + 1] == QLatin1Char('&')) {
      out += c;
      ++i;
    } else {
      out += QLatin1Char('_');
    }
  }
  return out;
}

DBusMenu::DBusMenu(forms::TraySink& sink, TaskQueue& queue) : sink_(sink), queue_(queue) {
  rows_ = Snapshot();
}

void DBusMenu::SetRoot(const forms::TMenuItem* root) {
  root_ = root;
  Refresh();
}

bool DBusMenu::Refresh() {
  std::vector<Row> rows = Snapshot();
  if (rows == rows_) return false;
  rows_ = std::move(rows);
  ++revision_;
  emit LayoutUpdated(revision_, 0);
  return true;
}

std::vector<DBusMenu::Row> DBusMenu::Snapshot() {
  std::vector<Row> rows;
  std::map<const forms::TMenuItem*, int> seen;
  Walk(root_ ? *root_ : empty_, 0, rows, seen);
  // Numbers stay with their items and are never given again; gone items take theirs along.
  ids_ = std::move(seen);
  return rows;
}

void DBusMenu::Walk(const forms::TMenuItem& parent, int parentId, std::vector<Row>& rows,
                    std::map<const forms::TMenuItem*, int>& seen) {
  for (const auto& child : parent.Items()) {
    const auto known = ids_.find(child.get());
    const int id = known != ids_.end() ? known->second : nextId_++;
    seen.emplace(child.get(), id);
    rows.push_back(Row{id, parentId, child->Caption, child->Enabled, child->Checked(),
                       child->RadioItem, !child->Items().empty()});
    Walk(*child, id, rows, seen);
  }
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
  return it == ids_.end() ? -1 : it->second;
}

QVariantMap DBusMenu::Properties(const forms::TMenuItem& item, int id) const {
  QVariantMap p;
  if (id == 0) {
    p[QStringLiteral("children-display")] = QStringLiteral("submenu");
    return p;
  }
  if (item.IsSeparator()) {
    p[QStringLiteral("type")] = QStringLiteral("separator");
    return p;
  }
  p[QStringLiteral("label")] = DBusMenuLabel(item.Caption);
  if (!item.Enabled) p[QStringLiteral("enabled")] = false;
  // As the window menu shows them: only a checked item carries a mark, a radio item a bullet.
  if (item.Checked()) {
    p[QStringLiteral("toggle-type")] =
        item.RadioItem ? QStringLiteral("radio") : QStringLiteral("checkmark");
    p[QStringLiteral("toggle-state")] = 1;
  }
  if (!item.Items().empty()) p[QStringLiteral("children-display")] = QStringLiteral("submenu");
  return p;
}

DBusMenuLayout DBusMenu::Layout(const forms::TMenuItem& item, int id, int depth,
                                const QStringList& names) const {
  DBusMenuLayout layout;
  layout.id = id;
  const QVariantMap all = Properties(item, id);
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (names.isEmpty() || names.contains(it.key())) layout.properties.insert(it.key(), it.value());
  }
  if (depth == 0) return layout;
  for (const auto& child : item.Items())
    layout.children.push_back(Layout(*child, IdOf(*child), depth < 0 ? -1 : depth - 1, names));
  return layout;
}

const forms::TMenuItem* DBusMenu::Known(int id) {
  const forms::TMenuItem* item = Find(id);
  if (!item && calledFromDBus()) {
    sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no menu item %1").arg(id));
  }
  return item;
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
  queue_.Post([this, done = std::move(done)] {
    const uint before = revision_;
    sink_.NativeTrayMenuOpening();
    Refresh();
    done(revision_ != before);
  });
}

void DBusMenu::Handle(int id, const QString& eventId) {
  if (eventId == QLatin1String("clicked")) {
    // Looked up again when it runs; the layer checks that a person could have chosen it.
    if (id != 0) {
      queue_.Post([this, id] {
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
  Refresh();
  const forms::TMenuItem* item = Known(parentId);
  if (!item) return 0;
  layout = Layout(*item, parentId, recursionDepth, propertyNames);
  return revision_;
}

QList<DBusMenuItem> DBusMenu::GetGroupProperties(const QList<int>& ids,
                                                 const QStringList& propertyNames) {
  Refresh();
  QList<int> wanted = ids;
  if (wanted.isEmpty()) {
    for (const Row& row : rows_) wanted.push_back(row.id);
  }
  DBusMenuItemList out;
  for (int id : wanted) {
    const forms::TMenuItem* item = Find(id);
    if (!item) continue;
    DBusMenuItem entry{id, {}};
    const QVariantMap all = Properties(*item, id);
    for (auto it = all.begin(); it != all.end(); ++it) {
      if (propertyNames.isEmpty() || propertyNames.contains(it.key()))
        entry.properties.insert(it.key(), it.value());
    }
    out.push_back(std::move(entry));
  }
  return out;
}

QDBusVariant DBusMenu::GetProperty(int id, const QString& name) {
  Refresh();
  const forms::TMenuItem* item = Known(id);
  if (!item) return {};
  const QVariantMap all = Properties(*item, id);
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
  Refresh();
  if (!Known(id)) return;
  if (id == 0 && eventId == QLatin1String("opened") && !openedByAboutToShow_) {
    Open([reply = HoldReply()](bool) { reply({}); });
    return;
  }
  Handle(id, eventId);
}

QList<int> DBusMenu::EventGroup(const QList<DBusMenuEvent>& events) {
  Refresh();
  QList<int> errors;
  for (const DBusMenuEvent& e : events) {
    if (!Find(e.id)) {
      errors.push_back(e.id);
    } else if (e.id == 0 && e.eventId == QLatin1String("opened") && !openedByAboutToShow_) {
      Open([](bool) {});
    } else {
      Handle(e.id, e.eventId);
    }
  }
  return errors;
}

bool DBusMenu::AboutToShow(int id) {
  Refresh();
  if (!Known(id) || id != 0) return false;
  openedByAboutToShow_ = true;
  // Answered once the opening has run: hosts open the menu when the answer comes.
  Open([reply = HoldReply()](bool changed) { reply({changed}); });
  return false;
}

QList<int> DBusMenu::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
  Refresh();
  idErrors.clear();
  bool root = false;
  for (int id : ids) {
    if (!Find(id)) {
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
