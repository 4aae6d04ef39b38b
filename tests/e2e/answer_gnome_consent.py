#!/usr/bin/python3
"""Answers GNOME's remote-desktop consent dialog as an owner would: switches on "Allow remote
interaction" (left as it is with --leave-off), picks the first monitor where none is picked,
and presses Share, through the dialog's accessibility interface. GNOME 43 (GTK 3) and GNOME 48
(GTK 4) spell and cast them apart: names are matched without case, and each control by the
roles either gives it. Waits for the dialog up to the given number of seconds (default 60);
exit status 1 when none came or its switch would not turn on."""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


FRAME = ("frame", "dialog", "window")
SWITCH = ("check box", "switch", "toggle button")
BUTTON = ("push button", "button")


# The actions a switch or button is turned or pressed by: GTK 3 names it "click", GTK 4's
# switch "toggle". Labels inside a row offer clipboard actions, which turn nothing.
PRESSES = ("toggle", "click", "activate", "press")


def press_index(node):
    action = node.get_action_iface()
    if not action:
        return None
    for i in range(action.get_n_actions()):
        if action.get_action_name(i) in PRESSES:
            return i
    return None


def find(node, roles, name, depth=0, pressable=False):
    """The first node of those roles whose name holds name; with pressable, the first that also
    takes one of PRESSES (GTK 4's switch row holds the real switch, under the same name)."""
    if depth > 24:
        return None
    try:
        if (node.get_role_name() in roles and name.lower() in (node.get_name() or "").lower()
                and (not pressable or press_index(node) is not None)):
            return node
        for i in range(node.get_child_count()):
            hit = find(node.get_child_at_index(i), roles, name, depth + 1, pressable)
            if hit:
                return hit
    except gi.repository.GLib.Error:
        pass
    return None


def dialog():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app and (app.get_name() or "") == "xdg-desktop-portal-gnome":
            frame = find(app, FRAME, "Remote desktop")
            if frame:
                return frame
    return None


def find_all(node, roles, depth=0):
    """Every node of those roles that takes one of PRESSES, in the order shown."""
    if depth > 24:
        return []
    found = []
    try:
        if node.get_role_name() in roles and press_index(node) is not None:
            found.append(node)
        for i in range(node.get_child_count()):
            found += find_all(node.get_child_at_index(i), roles, depth + 1)
    except gi.repository.GLib.Error:
        pass
    return found


def is_on(node):
    states = node.get_state_set()
    return states.contains(Atspi.StateType.CHECKED) or states.contains(Atspi.StateType.PRESSED)


def press(node):
    return node.get_action_iface().do_action(press_index(node))


def main():
    args = [a for a in sys.argv[1:] if a != "--leave-off"]
    leave_off = "--leave-off" in sys.argv[1:]
    deadline = time.monotonic() + (float(args[0]) if args else 60)
    while time.monotonic() < deadline:
        frame = dialog()
        if frame:
            row = find(frame, SWITCH, "Allow remote interaction")
            switch = find(frame, SWITCH, "Allow remote interaction", pressable=True)
            share = find(frame, BUTTON, "Share", pressable=True)
            if switch and share:
                if not leave_off and not (is_on(row) or is_on(switch)):
                    press(switch)
                    for _ in range(10):
                        if is_on(row) or is_on(switch):
                            break
                        time.sleep(0.1)
                    if not (is_on(row) or is_on(switch)):
                        # Said plainly rather than sharing without interaction.
                        print("the switch did not turn on")
                        return 1
                # GNOME 48 picks no monitor when several are offered, and Share with none
                # picked starts no session: the owner picks the first.
                display = find(frame, ("panel", "grouping", "list"), "Display")
                monitors = find_all(display, SWITCH) if display else []
                if monitors and not any(is_on(m) for m in monitors):
                    press(monitors[0])
                time.sleep(0.2)
                press(share)
                print("answered")
                return 0
        time.sleep(0.2)
    print("no consent dialog")
    return 1


sys.exit(main())
