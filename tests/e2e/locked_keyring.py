"""The login collection of the session's gnome-keyring left locked, as a user meets it after the
screen was locked or the keyring was locked by hand. Any client that needs the secrets then gets
the desktop's unlock prompt (gcr-prompter, a real window on the session's display), which stays
until someone answers it."""

from harness import wait_until

LOGIN = "/org/freedesktop/secrets/collection/login"
PASSWORD = "test"  # the harness unlocks the keyring with it


def _secrets(session, method, *args):
    return session.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets",
                        "/org/freedesktop/secrets", f"org.freedesktop.Secret.Service.{method}", *args], check=False)


def lock_keyring(session):
    out = _secrets(session, "Lock", f"array:objpath:{LOGIN}")
    if LOGIN not in out:
        raise AssertionError(f"the login collection was not locked: {out}")


def keyring_answers(session):
    """True while the keyring daemon is alive and answers on the bus."""
    return "/org/freedesktop/secrets/collection/" in _secrets(session, "ReadAlias", "string:default")


def prompts(session):
    """The unlock prompts on screen (window ids)."""
    return session.run(["xdotool", "search", "--onlyvisible", "--class", "gcr-prompter"], check=False).split()


def answer_prompt(session, timeout=30):
    """Types the password into the prompt once it shows, as the user would."""
    wid = wait_until(lambda: (prompts(session) or [None])[0], timeout, "the unlock prompt")
    session.run(["xdotool", "windowfocus", "--sync", wid], check=False)
    session.run(["xdotool", "type", PASSWORD])
    session.run(["xdotool", "key", "Return"])
