"""Where the e2e tests find their fixtures, and the hosts the program is built for."""

import os

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))  # tests/e2e
TESTS = os.path.dirname(HERE)
FIXTURES = os.path.join(TESTS, "fixtures")
TLS_CERT = os.path.join(FIXTURES, "tls", "server.pem")
TLS_KEY = os.path.join(FIXTURES, "tls", "server.key")
CONNECT_PROXY = os.path.join(FIXTURES, "connect_proxy.py")
DEFAULT_PAGES = os.path.join(HERE, "pages")
LSAN_SUPPRESSIONS = os.path.join(TESTS, "support", "lsan.supp")
WESTON = os.path.join(TESTS, "support", "weston.sh")

PANEL_HOST = "panel.vexlo.test"
BUILTIN_PANEL_ADDRESS = f"https://{PANEL_HOST}/app/dravik-lab?standalone=1&sv=1.0.0.2"
