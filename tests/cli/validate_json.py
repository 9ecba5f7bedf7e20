#!/usr/bin/env python3
"""Validates ostrel-flash's JSON output against the documented schema.

  validate_json.py SCHEMA MANPAGE SAMPLE.jsonl...

Every line of every sample must be one object that the JSON Schema accepts; together the samples
must show both kinds of object, both results and a failure at several stages; and the manual page
must describe exactly the fields of the schema, each kind of object in its own subsection.
Exits 77 (skipped) when the jsonschema module is missing.
"""
import json
import re
import sys

try:
    import jsonschema
except ImportError:
    print("validate_json: python3-jsonschema is not installed", file=sys.stderr)
    sys.exit(77)


def man_fields(man_text):
    """The field names each JSON subsection of the manual page describes (.TP then .B name)."""
    sections = {}
    current = None
    lines = man_text.splitlines()
    for i, line in enumerate(lines):
        if line.startswith(".SH"):
            current = None
        match = re.match(r'\.SS (\w+) objects', line)
        if match:
            current = sections.setdefault(match.group(1).lower(), [])
            continue
        if current is not None and line == ".TP" and i + 1 < len(lines):
            name = re.match(r'\.B (\w+)$', lines[i + 1])
            if name:
                current.append(name.group(1))
    return sections


def main():
    schema_path, man_path, samples = sys.argv[1], sys.argv[2], sys.argv[3:]
    failures = []
    with open(schema_path, encoding="utf-8") as file:
        schema = json.load(file)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)

    objects = []
    for sample in samples:
        with open(sample, encoding="utf-8") as file:
            lines = file.read().splitlines()
        if not lines:
            failures.append(f"{sample}: no object")
        for number, line in enumerate(lines, 1):
            try:
                value = json.loads(line)
            except json.JSONDecodeError as error:
                failures.append(f"{sample}:{number}: not JSON: {error}")
                continue
            for error in validator.iter_errors(value):
                failures.append(f"{sample}:{number}: {error.message} at {list(error.path)}")
            objects.append(value)

    seen = {(o.get("type"), o.get("result")) for o in objects}
    for wanted in [("update", "finished"), ("update", "failed"), ("controller", None)]:
        if wanted not in seen:
            failures.append(f"no sample shows {wanted}")
    stages = {o["failure"]["stage"] for o in objects if o.get("failure")}
    for stage in ["access", "boot", "sectors", "check"]:
        if stage not in stages:
            failures.append(f"no sample fails at {stage}")
    outcomes = {o["failure"]["outcome"] for o in objects if o.get("failure")}
    if "Interrupted" not in outcomes:
        failures.append("no sample was interrupted")

    with open(man_path, encoding="utf-8") as file:
        man_text = file.read()
    documented = man_fields(man_text)
    kinds = {"update": schema["$defs"]["update"], "failure": schema["$defs"]["failure"],
             "controller": schema["$defs"]["controller"]}
    for kind, definition in kinds.items():
        fields = documented.get(kind)
        if fields is None:
            failures.append(f"the manual page has no subsection for {kind} objects")
            continue
        if sorted(fields) != sorted(definition["properties"]):
            failures.append(f"{kind} objects: the manual page describes {sorted(fields)}, "
                            f"the schema has {sorted(definition['properties'])}")
    for outcome in schema["$defs"]["failure"]["properties"]["outcome"]["enum"]:
        if f".BR {outcome} ," not in man_text and f".B {outcome}\n" not in man_text:
            failures.append(f"the manual page does not name the outcome {outcome}")

    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    print(f"validate_json: {len(objects)} objects from {len(samples)} samples, "
          f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
