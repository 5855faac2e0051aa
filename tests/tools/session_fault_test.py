#!/usr/bin/env python3
"""The test session ends a test program at an unhandled fault at once: tools/wine-run.sh fails
it with Wine's report of the fault, long before its time limit, where Wine's crash dialog would
hold it until then, and also when the fault comes after GoogleTest's summary. A fault that the
program handles itself does not end it. A test program that ends before GoogleTest's summary
fails, whatever its exit code.
Runs inside tools/wine-session.sh (tools/test.sh runs ctest there).
   session_fault_test.py FAULTING_PROGRAM"""
import os
import subprocess
import sys
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
WINE_RUN = os.path.join(ROOT, "tools", "wine-run.sh")
PROGRAM = sys.argv[1]
NAME = os.path.basename(PROGRAM)
# wine-run.sh's limit for one run: a program that the crash dialog holds is stopped there, so
# that this check goes red within its own ctest limit.
RUN_LIMIT = 15
FAULT_REPORT = "Unhandled exception: page fault on write access to 0x0000000000000000"
ENDED_AT_FAULT = "--- %s was ended at an unhandled exception" % NAME
GUARDED_CASE = "AGuardedFaultIsCaughtAndTheProgramGoesOn"
ENDED_BEFORE_TESTS = "--- %s ended before its tests did ---" % NAME


def run_case(case, **environment):
    env = dict(os.environ, VELMORA_TEST_LIMIT=str(RUN_LIMIT), **environment)
    return subprocess.run(["bash", WINE_RUN, "--gtest", PROGRAM, "--gtest_filter=FaultOnPurpose." + case],
                          env=env, capture_output=True, text=True, timeout=RUN_LIMIT + 30)


class SessionFaultTest(unittest.TestCase):
    def test_an_unhandled_fault_ends_the_program_at_once_and_fails_it(self):
        cases = ["AnUnhandledFaultOnTheMainThread",
                 "AnUnhandledFaultOnAnotherThread",
                 "AnUnhandledFaultOnAnotherThreadAfterTheSummary"]
        # The first case that fails ends the loop: were one held until its limit, the others
        # would be too, past this check's own limit.
        for case in cases:
            result = run_case(case)
            output = case + ":\n" + result.stdout
            self.assertFalse("did not end within" in result.stdout, output)
            self.assertTrue(FAULT_REPORT in result.stdout, output)
            self.assertTrue(ENDED_AT_FAULT in result.stdout, output)
            self.assertNotEqual(0, result.returncode, output)

    def test_a_fault_the_program_handles_leaves_it_running_to_its_summary(self):
        result = run_case(GUARDED_CASE)
        self.assertEqual(0, result.returncode, result.stdout)
        self.assertTrue("[  PASSED  ] 1 test." in result.stdout, result.stdout)
        self.assertFalse("Unhandled exception" in result.stdout, result.stdout)
        self.assertFalse(ENDED_AT_FAULT in result.stdout, result.stdout)

    def test_a_program_that_ends_before_its_summary_fails_whatever_its_exit_code(self):
        result = run_case(GUARDED_CASE, VELMORA_END_BEFORE_TESTS="1")
        self.assertFalse("[==========] Running" in result.stdout, result.stdout)
        self.assertTrue(ENDED_BEFORE_TESTS in result.stdout, result.stdout)
        self.assertNotEqual(0, result.returncode, result.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
