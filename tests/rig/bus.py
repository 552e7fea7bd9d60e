"""A private session bus for one desktop: dbus-daemon in the foreground as a child of the rig,
listening in the session's runtime directory. It starts no services on demand, so what is on the
bus is what the rig put there, whatever the machine has installed."""

import os
import select

from . import procs
from .session import RigError

# Any client may own any name and talk to any other: the bus is the test's alone. Its limits are
# those of a desktop's session bus (dbus's session.conf), far above dbus-daemon's own defaults: a
# peer there may keep 50000 calls waiting for answers, and the bus holds up to 1 GB for a
# connection that reads slowly.
_CONFIG = """\
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
  <limit name="max_message_size">1000000000</limit>
  <limit name="max_names_per_connection">50000</limit>
  <limit name="max_match_rules_per_connection">50000</limit>
  <limit name="max_replies_per_connection">50000</limit>
</busconfig>
"""


class SessionBus:
    def __init__(self, session):
        self.session = session
        self.socket = os.path.join(session.runtime, "bus")
        self.address = None
        self.proc = None

    def env(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.address} if self.address else {}

    def start(self, timeout=10):
        config = os.path.join(self.session.dir, "bus.conf")
        with open(config, "w") as f:
            f.write(_CONFIG.format(socket=self.socket))
        r, w = os.pipe()
        try:
            self.proc = procs.spawn(
                [
                    "dbus-daemon",
                    f"--config-file={config}",
                    "--nofork",
                    "--nopidfile",
                    f"--print-address={w}",
                ],
                self.session.env(),
                self.session.log("dbus"),
                pass_fds=(w,),
            )
        finally:
            os.close(w)
        with os.fdopen(r) as f:
            line = f.readline().strip() if select.select([f], [], [], timeout)[0] else ""
        if not line.startswith("unix:"):
            raise RigError(
                f"dbus-daemon printed no address in {timeout} s (log: {self.session.log('dbus')})"
            )
        self.address = line
        return self

    def stop(self):
        procs.stop(self.proc)
        self.proc = None
        self.address = None
