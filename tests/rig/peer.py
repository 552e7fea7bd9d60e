"""A misbehaving client of the program's tray item on the session bus: a connection of its own,
not a host, that sends calls in bursts without waiting for their answers, as any program on the
bus may. It runs on an asyncio loop in a thread of the test process, like rig/sni.py; every wait
of the test is bounded."""

import asyncio
import threading
import time
from dataclasses import dataclass

from dbus_next import Message, MessageType
from dbus_next.aio import MessageBus

from .sni import CallError, LoopThread


@dataclass
class Answers:
    """What came back of a burst: full answers, error answers by name, the calls that got none in
    time, and the seconds from the last call sent to the last answer."""

    sent: int
    answered: int
    errors: dict
    unanswered: int
    seconds: float


class Burst:
    """A burst under way: `sent` is set once the bus has taken its last call; result() waits for
    the answers."""

    def __init__(self, future, sent):
        self._future = future
        self.sent = sent

    def result(self, timeout):
        try:
            return self._future.result(timeout)
        except (asyncio.TimeoutError, TimeoutError) as e:
            raise CallError(f"the burst was not over in {timeout} s") from e


class Peer(LoopThread):
    def __init__(self, bus_address):
        self.address = bus_address
        self._bus = None
        super().__init__()

    def start(self, timeout=5):
        async def connect():
            self._bus = await MessageBus(bus_address=self.address).connect()

        self._run(connect(), timeout)
        return self

    @property
    def name(self):
        return self._bus.unique_name

    def close(self):
        if self._bus is not None:
            bus, self._bus = self._bus, None
            try:
                self._run(self._disconnect(bus), 5)
            except CallError:
                pass
        self._end_loop()

    def _calls(self, destination, path, interface, member, signature, body, count):
        calls = []
        for _ in range(count):
            m = Message(
                destination=destination,
                path=path,
                interface=interface,
                member=member,
                signature=signature,
                body=list(body),
            )
            m.serial = self._bus.next_serial()
            calls.append(m)
        return calls

    async def _write(self, calls):
        """Writes the calls as fast as the bus takes them. dbus-next's own writer gives up on a
        full socket (EAGAIN ends its connection), so a burst goes out through asyncio's."""
        writer = self._bus._writer
        if writer.buf is not None or writer.messages.qsize():
            raise CallError("the peer's connection is still writing")
        await self._loop.sock_sendall(self._bus._sock, b"".join(m._marshall() for m in calls))

    def start_burst(
        self, destination, path, interface, member, signature="", body=(), count=1, timeout=60
    ):
        """Sends count calls at once, without waiting for any answer, and collects the answers
        for up to timeout seconds after the last is sent."""
        sent = threading.Event()

        async def go():
            calls = self._calls(destination, path, interface, member, signature, body, count)
            answers = []
            for m in calls:
                answer = self._loop.create_future()

                def reply(message, err, answer=answer):
                    if not answer.done():
                        answer.set_result(message if message is not None else err)

                self._bus._method_return_handlers[m.serial] = reply
                answers.append(answer)
            await self._write(calls)
            sent.set()
            start = time.monotonic()
            done, pending = await asyncio.wait(answers, timeout=timeout)
            for m in calls:
                self._bus._method_return_handlers.pop(m.serial, None)
            errors = {}
            for d in done:
                reply = d.result()
                if not isinstance(reply, Message):
                    name = type(reply).__name__
                elif reply.message_type == MessageType.ERROR:
                    name = reply.error_name
                else:
                    continue
                errors[name] = errors.get(name, 0) + 1
            answered = len(done) - sum(errors.values())
            return Answers(count, answered, errors, len(pending), time.monotonic() - start)

        return Burst(asyncio.run_coroutine_threadsafe(go(), self._loop), sent)

    def burst(self, *args, timeout=60, **kwargs):
        """start_burst, and its answers."""
        return self.start_burst(*args, timeout=timeout, **kwargs).result(timeout + 30)
