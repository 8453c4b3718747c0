"""The resident memory of the application process itself, not of the web
process it starts: the application runs as the child of WebKitWebDriver."""

import os


def app_pid(driver, binary):
    """The process id of `binary` started by `driver`, or None."""
    exe = os.path.realpath(binary)
    for name in os.listdir('/proc'):
        if not name.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % name) as f:
                # The command name in parentheses may hold spaces.
                ppid = int(f.read().rsplit(')', 1)[1].split()[1])
            if ppid == driver.proc.pid and os.path.realpath('/proc/%s/exe' % name) == exe:
                return int(name)
        except (OSError, ValueError, IndexError):
            continue
    return None


def status_kib(pid, field):
    """A kB field of /proc/PID/status: VmRSS now, VmHWM the peak so far."""
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            if line.startswith(field + ':'):
                return int(line.split()[1])
    raise KeyError(field)
