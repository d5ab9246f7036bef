"""The demo's host names and the loopback address each one gets inside the sandbox.

The one table every demo and test piece reads: the sandbox writes it into its private hosts file,
adds each address to the loopback interface and puts every name and address into the server
certificate; tests build their URLs from it. The names match the build's defaults
(ORVALIA_APP_HOST, its apex domain, ORVALIA_UPDATE_HOST).
"""
from dataclasses import dataclass


@dataclass(frozen=True)
class DemoHost:
    role: str
    name: str
    address: str


HOSTS = (
    DemoHost("app", "app.orvalia.test", "127.0.0.2"),          # the web application host
    DemoHost("apex", "orvalia.test", "127.0.0.3"),             # its apex domain
    DemoHost("sub", "sub.orvalia.test", "127.0.0.4"),          # another name under the apex
    DemoHost("update", "updates.orvalia.test", "127.0.0.5"),   # the update host
    DemoHost("foreign", "foreign.test", "127.0.0.6"),          # a host outside the application
)

HTTPS_PORTS = (443, 8443)  # 8443: the same pages on another port of the same hosts
HTTP_PORTS = (80,)         # the same pages over plain http


def host(role: str) -> DemoHost:
    return next(h for h in HOSTS if h.role == role)


def url(role: str, path: str = "/", scheme: str = "https", port: int | None = None) -> str:
    """The URL of a path on a demo host, e.g. url("app", "/login?desktop=1")."""
    netloc = host(role).name
    if port is not None:
        netloc += f":{port}"
    return f"{scheme}://{netloc}{path}"


APP_URL = url("app", "/login?desktop=1")
