#!/usr/bin/env python3
"""Checks the container manifests of data/container against what the image expects: well-formed
YAML, the fields a CronJob needs, the mounts /config and /data, the password as a secret's file,
the image scripts/container makes, and docs/unattended.md quoting each file as it is.
   manifests_test.py SOURCE_DIR VERSION"""
import configparser
import pathlib
import re
import sys

import yaml

source, version = pathlib.Path(sys.argv[1]), sys.argv[2]
image = f"localhost/camsd-cli:{version}"
folder = source / "data" / "container"
failures = []


def check(ok, message):
    if not ok:
        failures.append(message)


def password_by_file(env, mounts):
    """The password reaches camsd-cli only as a file under a mount, never as a value."""
    check(not any(re.search("PASSWORD$", name) for name in env), f"a password in the environment: {env}")
    path = env.get("CAMSD_PASSWORD_FILE", "")
    check(any(path.startswith(m.rstrip("/") + "/") for m in mounts),
          f"CAMSD_PASSWORD_FILE {path!r} is not in a mounted folder: {mounts}")
    return path


def check_compose(text):
    compose = yaml.safe_load(text)
    service = compose["services"]["camsd"]
    check(service.get("image") == image, f"compose: image {service.get('image')} is not {image}")
    # The host schedules the container: a restarting one would loop.
    check(service.get("restart") == "no", "compose: restart is not \"no\"")
    check(service.get("command") in (None, ["sync"]), f"compose: command {service.get('command')}")
    volumes = {}
    for volume in service.get("volumes", []):
        host, target, *mode = volume.split(":")
        volumes[target] = mode
    check(set(volumes) == {"/config", "/data"}, f"compose: mounts {sorted(volumes)}, not /config and /data")
    check(volumes.get("/config") == ["ro"], "compose: /config is not mounted read-only")
    secrets = ["/run/secrets/" + s for s in service.get("secrets", [])]
    path = password_by_file(service.get("environment", {}), ["/run/secrets"])
    check(path in secrets, f"compose: {path} is not one of the secrets {secrets}")
    for name in service.get("secrets", []):
        check("file" in compose.get("secrets", {}).get(name, {}), f"compose: secret {name} names no file")


def body_of(obj):
    """The one key of a Kubernetes object beside its type and name: what the object asks for."""
    rest = [v for k, v in obj.items() if k not in ("apiVersion", "kind", "metadata")]
    kind = obj.get("kind", "object")
    check(len(rest) == 1, f"{kind}: {len(rest)} bodies beside apiVersion, kind and metadata")
    return rest[0] if rest else {}


def pod_of(cronjob):
    cron = body_of(cronjob)
    check(cronjob.get("apiVersion") == "batch/v1", "cronjob: apiVersion is not batch/v1")
    check(len(str(cron.get("schedule", "")).split()) == 5, f"cronjob: schedule {cron.get('schedule')!r}")
    # Two runs of one download folder at once would only wait for its lock.
    check(cron.get("concurrencyPolicy") == "Forbid", "cronjob: concurrencyPolicy is not Forbid")
    pod = body_of(body_of(cron["jobTemplate"])["template"])
    check(pod.get("restartPolicy") in ("Never", "OnFailure"), f"cronjob: restartPolicy {pod.get('restartPolicy')}")
    check(pod.get("securityContext", {}).get("runAsUser") == 10001, "cronjob: not the image's account 10001")
    return pod


def check_cronjob(text):
    documents = {d["kind"]: d for d in yaml.safe_load_all(text) if d}
    check({"PersistentVolumeClaim", "Secret", "ConfigMap", "CronJob"} <= set(documents),
          f"cronjob: documents {sorted(documents)}")
    pod = pod_of(documents["CronJob"])
    containers = pod["containers"]
    check(len(containers) == 1, "cronjob: not one container")
    container = containers[0]
    check(container.get("image") == image, f"cronjob: image {container.get('image')} is not {image}")
    check(container.get("args") in (None, ["sync"]) and "command" not in container,
          "cronjob: the container does not run the image's entrypoint with sync")
    volumes = {v["name"]: v for v in pod["volumes"]}
    mounts = {m["mountPath"]: m for m in container["volumeMounts"]}
    check({"/config", "/data"} <= set(mounts), f"cronjob: mounts {sorted(mounts)}")
    check(mounts.get("/config", {}).get("readOnly") is True, "cronjob: /config is not read-only")
    claim = volumes[mounts["/data"]["name"]].get("persistentVolumeClaim", {}).get("claimName")
    check(claim == documents["PersistentVolumeClaim"]["metadata"]["name"], f"cronjob: /data is not the claim")
    config = volumes[mounts["/config"]["name"]].get("configMap", {}).get("name")
    check(config == documents["ConfigMap"]["metadata"]["name"], "cronjob: /config is not the ConfigMap")
    env = {e["name"]: e.get("value") for e in container.get("env", [])}
    path = password_by_file(env, list(mounts))
    mount = max((m for m in mounts if path.startswith(m + "/")), key=len, default="")
    secret = volumes.get(mounts.get(mount, {}).get("name"), {}).get("secret", {}).get("secretName")
    check(secret == documents["Secret"]["metadata"]["name"], f"cronjob: {path} is not from the Secret")
    check(path[len(mount) + 1:] in documents["Secret"].get("stringData", {}), f"cronjob: the Secret has no {path}")
    # Each camera's download folder is on the claim and made before camsd-cli needs it.
    made = [a for c in pod.get("initContainers", []) for a in c.get("command", [])]
    for name, ini in documents["ConfigMap"]["data"].items():
        check(name.endswith(".ini"), f"cronjob: {name} is not a NAME.ini")
        settings = configparser.ConfigParser()
        settings.read_string(ini)
        directory = settings["IP_Cam"].get("Directory", "").rstrip("/")
        check(directory.startswith("/data/"), f"cronjob: {name} saves outside /data: {directory}")
        check(directory in made, f"cronjob: nothing makes {directory} on a fresh claim")
        check("Version" not in settings["IP_Cam"], f"cronjob: {name} holds a password")


def check_quoted(name, text):
    """The page shows each file as it is, as an indented block."""
    page = (source / "docs" / "unattended.md").read_text(encoding="utf-8")
    block = "\n".join(("    " + line) if line else "" for line in text.splitlines())
    check(block in page, f"docs/unattended.md does not quote data/container/{name} as it is")


for name, checker in (("compose.yaml", check_compose), ("cronjob.yaml", check_cronjob)):
    text = (folder / name).read_text(encoding="utf-8")
    try:
        checker(text)
    except (yaml.YAMLError, KeyError, TypeError, AttributeError, ValueError) as error:
        failures.append(f"{name}: {type(error).__name__}: {error}")
    check_quoted(name, text)

for failure in failures:
    print("FAIL:", failure)
if not failures:
    print("manifests: well-formed, the image's mounts and a password by file")
sys.exit(1 if failures else 0)
