#!/usr/bin/env python3
"""Reads a ctest run's logs (Testing/Temporary under the build folder given) and prints the names of
the failed tests whose last run failed only because the leak checker crashed as the process ended
("LeakSanitizer has encountered a fatal error"), with no sanitizer finding and no failed expectation
in it. Exits 1 when some failed test failed for another reason, so that the caller reruns only the
checker's own crashes."""
import re
import sys

tmp = sys.argv[1] + "/Testing/Temporary/"
failed = []
with open(tmp + "LastTestsFailed.log") as f:
    for line in f:
        line = line.strip()
        if line:
            failed.append(line.split(":", 1)[1])

# The last output block of each test; a test repeated by --repeat has one block per run.
outputs = {}
with open(tmp + "LastTest.log", errors="replace") as f:
    name, text = None, []
    for line in f:
        m = re.match(r"\d+/\d+ Testing: (.*)$", line)
        if m:
            name, text = m.group(1).strip(), []
        elif name is not None:
            text.append(line)
            if line.startswith("Test Failed.") or line.startswith("Test Passed."):
                outputs[name] = "".join(text)
                name = None

findings = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "[  FAILED  ]")
only_checker = []
for name in failed:
    out = outputs.get(name, "")
    if "LeakSanitizer has encountered a fatal error" in out and not any(f in out for f in findings):
        only_checker.append(name)
    else:
        print(name, file=sys.stderr)
print("\n".join(only_checker))
sys.exit(0 if failed and len(only_checker) == len(failed) else 1)
