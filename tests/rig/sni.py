"""A notification area on the session bus, of our own: a StatusNotifierWatcher that is its own
host, and the host's side of talking to a registered item and its exported menu (dbusmenu). It
runs on an asyncio loop in a thread of the test process; every call from the test waits a
bounded time. stop() drops the connection, so the watcher's name goes at once, as when a
desktop's tray process dies."""

import asyncio
import itertools
import os
import threading
import time
from dataclasses import dataclass, field

from dbus_next import Message, MessageType, PropertyAccess, Variant
from dbus_next.aio import MessageBus
from dbus_next.service import ServiceInterface, dbus_property, method, signal

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
ITEM_PATH = "/StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPERTIES = "org.freedesktop.DBus.Properties"

# dbus-next reads D-Bus signatures from the annotations.
S, AS, B, INT = "s", "as", "b", "i"

_hosts = itertools.count(1)


class CallError(AssertionError):
    """The item answered a call with an error, or not at all in time: where a scenario does not
    catch it, a failure of the program, not of the test."""


class LoopThread:
    """An asyncio loop on a thread of its own, which a D-Bus connection of the rig lives on while
    the test's thread drives it."""

    def __init__(self):
        self._loop = asyncio.new_event_loop()
        self._thread = threading.Thread(target=self._loop.run_forever, daemon=True)
        self._thread.start()

    def _run(self, coro, timeout):
        future = asyncio.run_coroutine_threadsafe(asyncio.wait_for(coro, timeout), self._loop)
        try:
            return future.result(timeout + 1)
        except (asyncio.TimeoutError, TimeoutError) as e:
            raise CallError(f"no answer in {timeout} s") from e

    @staticmethod
    async def _disconnect(bus):
        bus.disconnect()
        try:
            await bus.wait_for_disconnect()
        except (EOFError, OSError):  # the bus itself went first
            pass
        # dbus-next shuts the socket down but leaves it open.
        bus._sock.close()

    def _end_loop(self):
        self._loop.call_soon_threadsafe(self._loop.stop)
        self._thread.join(5)
        if not self._thread.is_alive():
            self._loop.close()


@dataclass
class Node:
    """One entry of an exported menu: its id, its properties (plain values) and its children."""

    id: int
    props: dict
    children: list = field(default_factory=list)

    @property
    def label(self):
        """The label as shown: "_" marks a mnemonic, "__" is a "_"."""
        return self.props.get("label", "").replace("__", "\0").replace("_", "").replace("\0", "_")

    @property
    def separator(self):
        return self.props.get("type") == "separator"

    @property
    def enabled(self):
        return self.props.get("enabled", True)

    @property
    def visible(self):
        return self.props.get("visible", True)

    def find(self, *labels):
        """The node reached through the labels, top down, or None."""
        node = self
        for label in labels:
            node = next((c for c in node.children if c.label == label), None)
            if node is None:
                return None
        return node

    def ids(self):
        yield self.id
        for c in self.children:
            yield from c.ids()


def _node(value):
    nid, props, children = value
    return Node(
        nid,
        {k: v.value for k, v in props.items()},
        [_node(c.value) for c in children],
    )


@dataclass
class Item:
    """A registered item: the bus name and object path it was registered with."""

    bus_name: str
    path: str
    registered: float  # time.monotonic()

    @property
    def key(self):
        return self.bus_name + self.path


class _Watcher(ServiceInterface):
    """Registration is answered by the message filter, which sees who is calling; these methods
    are here for the introspection data and the properties."""

    def __init__(self, host):
        super().__init__(WATCHER)
        self._host = host

    @method()
    def RegisterStatusNotifierItem(self, service: S):
        pass

    @method()
    def RegisterStatusNotifierHost(self, service: S):
        pass

    @dbus_property(access=PropertyAccess.READ)
    def RegisteredStatusNotifierItems(self) -> AS:
        return [i.key for i in self._host.items]

    @dbus_property(access=PropertyAccess.READ)
    def IsStatusNotifierHostRegistered(self) -> B:
        return True

    @dbus_property(access=PropertyAccess.READ)
    def ProtocolVersion(self) -> INT:
        return 0

    @signal()
    def StatusNotifierItemRegistered(self, service) -> S:
        return service

    @signal()
    def StatusNotifierItemUnregistered(self, service) -> S:
        return service

    @signal()
    def StatusNotifierHostRegistered(self):
        pass


class StatusNotifier(LoopThread):
    """Start with start(); stop() and start() again make a host that restarts. answer=False
    makes a watcher that owns its name and answers nothing at all."""

    def __init__(self, bus_address, answer=True):
        self.address = bus_address
        self.answer = answer
        self.items = []
        self.layout_updates = []  # (time.monotonic(), revision, parent) of LayoutUpdated
        self.calls = []  # (time.monotonic(), member) of calls to the watcher's object
        self.owned_at = None  # when the watcher's name was last acquired
        self._bus = None
        self._iface = None
        super().__init__()

    # --- the watcher -----------------------------------------------------------------------

    def start(self, timeout=5):
        self._run(self._start(), timeout)
        return self

    async def _start(self):
        self.items = []
        bus = await MessageBus(bus_address=self.address).connect()
        self._iface = _Watcher(self)
        bus.export(WATCHER_PATH, self._iface)
        bus.add_message_handler(self._filter)
        for rule in (
            f"type='signal',interface='{MENU}',member='LayoutUpdated'",
            "type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged'",
        ):
            await self._bus_call(bus, "AddMatch", "s", [rule])
        # A host of its own, as a desktop's tray owns one beside the watcher.
        await bus.request_name(f"org.kde.StatusNotifierHost-{os.getpid()}-{next(_hosts)}")
        await bus.request_name(WATCHER)
        self.owned_at = time.monotonic()
        self._bus = bus
        self._iface.StatusNotifierHostRegistered()

    async def _bus_call(self, bus, member, signature, body):
        return await bus.call(
            Message(
                destination="org.freedesktop.DBus",
                path="/org/freedesktop/DBus",
                interface="org.freedesktop.DBus",
                member=member,
                signature=signature,
                body=body,
            )
        )

    def _filter(self, msg):
        if msg.message_type == MessageType.SIGNAL:
            if msg.member == "LayoutUpdated" and msg.interface == MENU:
                self.layout_updates.append((time.monotonic(), *msg.body[:2]))
            elif msg.member == "NameOwnerChanged" and not msg.body[2]:
                gone = [i for i in self.items if i.bus_name == msg.body[0]]
                for i in gone:
                    self.items.remove(i)
                    self._iface.StatusNotifierItemUnregistered(i.key)
            return None
        if msg.message_type != MessageType.METHOD_CALL or msg.path != WATCHER_PATH:
            return None
        self.calls.append((time.monotonic(), msg.member))
        if not self.answer:
            return True
        if msg.interface != WATCHER:
            return None
        if msg.member == "RegisterStatusNotifierItem" and msg.signature == "s":
            service = msg.body[0]
            # An item may name itself by its object path on the caller's connection.
            item = (
                Item(msg.sender, service, time.monotonic())
                if service.startswith("/")
                else Item(service, ITEM_PATH, time.monotonic())
            )
            self.items = [i for i in self.items if i.key != item.key] + [item]
            self._iface.StatusNotifierItemRegistered(item.key)
            return Message.new_method_return(msg)
        if msg.member == "RegisterStatusNotifierHost" and msg.signature == "s":
            return Message.new_method_return(msg)
        return None

    def stop(self, timeout=5):
        """Drops the connection: the watcher and the host are gone from the bus."""
        if self._bus is not None:
            bus, self._bus = self._bus, None
            self._run(self._disconnect(bus), timeout)
        self.items = []

    def close(self):
        try:
            self.stop()
        except CallError:
            pass
        self._end_loop()

    def wait_item(self, timeout, after=0.0):
        """The first item registered after the moment `after` (time.monotonic()), or None."""
        deadline = time.monotonic() + timeout
        while True:
            found = [i for i in self.items if i.registered >= after]
            if found:
                return found[0]
            if time.monotonic() >= deadline:
                return None
            time.sleep(0.01)

    # --- the host's calls to an item -------------------------------------------------------

    def call(self, item, member, signature="", body=(), interface=MENU, path=None, timeout=5):
        """The reply's body; CallError on an error reply or none in time."""
        msg = self._message(item, member, signature, body, interface, path)

        async def go():
            return await self._bus.call(msg)

        reply = self._run(go(), timeout)
        if reply.message_type == MessageType.ERROR:
            raise CallError(f"{member}: {reply.error_name}: {reply.body}")
        return reply.body

    def _message(self, item, member, signature, body, interface, path):
        return Message(
            destination=item.bus_name,
            path=path or self.menu_path,
            interface=interface,
            member=member,
            signature=signature,
            body=list(body),
        )

    def send(self, item, member, signature="", body=(), interface=MENU, path=None):
        """Sends a call and does not wait for its answer."""
        msg = self._message(item, member, signature, body, interface, path)
        self._loop.call_soon_threadsafe(self._bus.send, msg)

    def call_and_vanish(self, item, member, signature="", body=(), interface=MENU, path=None):
        """A host that sends a call and leaves the bus before any answer can reach it."""

        async def go():
            bus, self._bus = self._bus, None
            # Sent means written to the bus: the call reaches the item after its caller is gone.
            await bus.send(self._message(item, member, signature, body, interface, path))
            await self._disconnect(bus)

        self._run(go(), 5)
        self.items = []

    menu_path = "/"

    def properties(self, item, timeout=5):
        """The item's properties as plain values; sets menu_path from its Menu property."""
        (props,) = self.call(
            item, "GetAll", "s", [ITEM], interface=PROPERTIES, path=item.path, timeout=timeout
        )
        values = {k: v.value for k, v in props.items()}
        if values.get("Menu"):
            self.menu_path = values["Menu"]
        return values

    def layout(self, item, parent=0, timeout=5):
        """(revision, root Node) of the exported menu, every level."""
        revision, root = self.call(item, "GetLayout", "iias", [parent, -1, []], timeout=timeout)
        return revision, _node(root)

    def click(self, item, node_id, event="clicked", data=None, timeout=5):
        return self.call(
            item,
            "Event",
            "isvu",
            [node_id, event, data or Variant("i", 0), int(time.time()) & 0xFFFFFFFF],
            timeout=timeout,
        )

    def item_call(self, item, member, x, y, timeout=5):
        """ContextMenu, Activate or SecondaryActivate at a screen point."""
        return self.call(
            item, member, "ii", [x, y], interface=ITEM, path=item.path, timeout=timeout
        )

    def wait_layout_update(self, count, timeout):
        """The LayoutUpdated signals once there are more than count of them, or None."""
        deadline = time.monotonic() + timeout
        while len(self.layout_updates) <= count:
            if time.monotonic() >= deadline:
                return None
            time.sleep(0.01)
        return self.layout_updates[count:]
