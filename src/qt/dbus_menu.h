// The tray menu exported as com.canonical.dbusmenu, for hosts that show a tray item's menu
// themselves: the rows of the forms layer's menu as they stand, every property of each stated,
// a new layout revision and the changed items' properties whenever they change, and the host's
// choices handed back to the layer.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "forms/backend.h"
#include "forms/menu.h"
#include "qt/dbus_types.h"
#include "qt/peer_budget.h"
#include "qt/task_queue.h"

namespace blrqt {

// A caption as a dbusmenu label, shown as it stands (forms/menu.h): dbusmenu marks an access key
// with "_", so a "_" is written "__".
QString DBusMenuLabel(std::string_view caption);

class DBusMenu final : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
  Q_PROPERTY(uint Version READ Version)
  Q_PROPERTY(QString TextDirection READ TextDirection)
  Q_PROPERTY(QString Status READ Status)
  Q_PROPERTY(QStringList IconThemePath READ IconThemePath)

 public:
  // Choices and openings go to the sink through the queue, from the event loop.
  DBusMenu(forms::TraySink& sink, TaskQueue& queue);

  // The items shown: the children of root (nullptr: an empty menu).
  void SetRoot(const forms::TMenuItem* root);
  // Compares the items with what hosts were last given; a change makes a new revision, told with
  // ItemsPropertiesUpdated (the items kept whose properties changed) and LayoutUpdated. True if
  // there was one.
  bool Refresh();
  uint Revision() const { return revision_; }

  uint Version() const { return 3; }
  QString TextDirection() const { return QStringLiteral("ltr"); }
  QString Status() const { return QStringLiteral("normal"); }
  QStringList IconThemePath() const { return {}; }

 public Q_SLOTS:
  uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                 blrqt::DBusMenuLayout& layout);
  // The lists are spelt out: QtDBus finds the slots' types by the names written here.
  QList<blrqt::DBusMenuItem> GetGroupProperties(const QList<int>& ids,
                                                const QStringList& propertyNames);
  QDBusVariant GetProperty(int id, const QString& name);
  void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
  QList<int> EventGroup(const QList<blrqt::DBusMenuEvent>& events);
  bool AboutToShow(int id);
  QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

 Q_SIGNALS:
  void LayoutUpdated(uint revision, int parent);
  void ItemsPropertiesUpdated(const QList<blrqt::DBusMenuItem>& updatedProps,
                              const QList<blrqt::DBusMenuItemKeys>& removedProps);

 private:
  // What hosts read of an item only when they first build it: libdbusmenuqt (Plasma) takes
  // type, children-display and toggle-type from the reply that creates its action and ignores
  // them afterwards. An item whose kind changes gets a new id, so that hosts build it anew.
  enum class Toggle { kNone, kCheckmark, kRadio };
  struct Kind {
    bool separator, submenu;
    Toggle toggle;
    friend bool operator==(const Kind&, const Kind&) = default;
  };
  // What hosts were given of an item.
  struct Known {
    int id;
    Kind kind;
    std::vector<int> children;
  };
  // An item as hosts see it: the ids of its children and all its properties.
  struct Row {
    std::vector<int> children;
    QVariantMap properties;
    friend bool operator==(const Row&, const Row&) = default;
  };
  using Rows = std::map<int, Row>;  // by id, the root (0) among them
  // The rows of the items there now. Numbers the items on the way: a new item, or one whose kind
  // or rows changed, takes the next unused id.
  Rows Renumber();
  int Visit(const forms::TMenuItem& item, Rows& rows,
            std::map<const forms::TMenuItem*, Known>& seen);
  Toggle ToggleOf(const forms::TMenuItem& item);
  static QVariantMap Properties(const forms::TMenuItem& item, const Kind& kind);
  // The item of that id among the current ones; the root is 0. nullptr when none has it.
  const forms::TMenuItem* Find(int id) const;
  int IdOf(const forms::TMenuItem& item) const;
  DBusMenuLayout Layout(int id, int depth, const QStringList& names) const;
  // Whether hosts were given the id; an unknown id is answered with an error when a peer asked.
  bool Given(int id);
  // Whether a host's event is an opening that must run (see Open): an "opened" that follows an
  // AboutToShow is that same opening.
  bool Opens(int id, const QString& eventId) const;
  // A host's event on a known item; an opening goes to Open with `done`.
  void Handle(int id, const QString& eventId, std::function<void(bool changed)> done);
  // A host opens the menu: what a right press does before the menu shows, from the queue; then
  // `done` with whether the menu changed meanwhile. Openings asked for before the queued one ran
  // are that same opening.
  void Open(std::function<void(bool changed)> done);
  // Over the calling peer's budget: answered with an error, and true.
  bool Refused();
  // Holds back the reply to the call being handled and returns what sends it (with these
  // arguments) once the work done for it is over. Does nothing outside a D-Bus call.
  std::function<void(const QList<QVariant>&)> HoldReply();

  forms::TraySink& sink_;
  TaskQueue& queue_;
  const forms::TMenuItem* root_ = nullptr;
  const forms::TMenuItem empty_{"", ""};
  std::map<const forms::TMenuItem*, Known> ids_;
  // Non-radio leaves seen checked: checkmark items from then on.
  std::set<const forms::TMenuItem*> checkable_;
  int nextId_ = 1;
  Rows rows_;
  uint revision_ = 1;
  // An AboutToShow(0) ran the opening; the "opened" that follows it is the same opening.
  bool openedByAboutToShow_ = false;
  // Who waits for the opening that is queued.
  std::vector<std::function<void(bool changed)>> opening_;
  bool choiceQueued_ = false;
  PeerBudget budget_;
};

}  // namespace blrqt
