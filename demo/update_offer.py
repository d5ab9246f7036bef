"""The demo update host's offer: a signed update package and the manifest that offers it.

    offer = make_offer(folder)                      # writes the package and its signature
    servers = harness.Servers(out, pages=[offer.folder])
    servers.set_routes(offer.routes)

The package is a ZIP archive holding a Windows installer, signed with demo/keys/update-signing.key
by Debian's minisign, as a release would be; the manifest (per-platform form) offers it to the
Windows and the Linux port at the endpoint of version 0.1.0. On Linux the client verifies and
stages it, and then cannot start a Windows installer: it reports the system's error to the page.
Tests pass their own package files and keys. `release_offer` offers a release made by
scripts/release.sh instead, as scripts/demo.sh does.
"""
import base64
import json
import os
import subprocess
import zipfile
from dataclasses import dataclass
from datetime import datetime, timezone

import hosts

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO_KEY = os.path.join(HERE, "keys", "update-signing.key")
CURRENT_VERSION = "0.1.0"
PLATFORMS = ("linux-x86_64", "windows-x86_64")
MSI_MAGIC = bytes.fromhex("D0CF11E0A1B11AE1")


@dataclass
class Offer:
    folder: str          # serve it as a pages folder
    package: str         # the package file
    signature: str       # base64 of the minisign signature file, as the manifest carries it
    manifest: dict
    routes: list


def demo_package(path: str, version: str) -> str:
    """A ZIP holding a stand-in for the MSI of `version` (a real release ships the real one)."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr(f"Orvalia Zezuzir_{version}_x64_en-US.msi",
                         MSI_MAGIC + b"\0Orvalia Zezuzir demo installer stand-in\n" * 64)
    return path


def sign(path: str, key: str = DEMO_KEY) -> str:
    """Signs the file with minisign (prehashed) and returns the signature file in base64."""
    subprocess.run(["minisign", "-S", "-s", key, "-m", path, "-x", path + ".minisig",
                    "-t", f"file:{os.path.basename(path)}"],
                   check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, timeout=60)
    with open(path + ".minisig", "rb") as f:
        return base64.b64encode(f.read()).decode()


def offer_routes(manifest: dict, name: str) -> list:
    """The update host's routes: the manifest at the endpoint of the current version for both
    ports, and the package `name` from the served folder."""
    update_host = hosts.host("update").name
    routes = [{"host": update_host, "path": f"/desktop/{target_name}/{CURRENT_VERSION}", "status": 200,
               "headers": {"Content-Type": "application/json"}, "body": json.dumps(manifest)}
              for target_name in ("linux", "windows")]
    routes.append({"host": update_host, "path": f"/packages/{name}", "file": name,
                   "headers": {"Content-Type": "application/octet-stream"}})
    return routes


def make_offer(folder: str, version: str = "0.2.0", package: str | None = None, key: str = DEMO_KEY,
               notes: str | None = "Demo release: faster start-up and a new tray menu.") -> Offer:
    """Writes the package (the demo ZIP unless `package` names a file to offer) and its signature
    into `folder`, and returns the offer with its routes."""
    os.makedirs(folder, exist_ok=True)
    name = f"orvalia-zezuzir-{version}.zip" if package is None else os.path.basename(package)
    target = os.path.join(folder, name)
    if package is None:
        demo_package(target, version)
    elif os.path.abspath(package) != os.path.abspath(target):
        with open(package, "rb") as src, open(target, "wb") as dst:
            dst.write(src.read())
    signature = sign(target, key)
    url = hosts.url("update", f"/packages/{name}")
    manifest = {
        "version": version,
        "notes": notes,
        "pub_date": datetime.now(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
        "platforms": {platform: {"url": url, "signature": signature} for platform in PLATFORMS},
    }
    routes = offer_routes(manifest, name)
    return Offer(folder, target, signature, manifest, routes)


def release_offer(folder: str) -> Offer:
    """The offer of a release that scripts/release.sh made into `folder` (with --base-url
    https://updates.orvalia.test/packages): its per-platform manifest and the package it names,
    offered to the Linux port too, which downloads and verifies it but cannot run a Windows
    installer."""
    with open(os.path.join(folder, "latest.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    entry = manifest["platforms"]["windows-x86_64"]
    manifest["platforms"]["linux-x86_64"] = entry
    name = entry["url"].rsplit("/", 1)[1]
    routes = offer_routes(manifest, name)
    return Offer(folder, os.path.join(folder, name), entry["signature"], manifest, routes)
