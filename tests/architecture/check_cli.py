"""The command line every tree check here shares: `<script> TREE` prints each finding and a
count line (exit 1) or the line that says the rule holds (exit 0); `<script> --self-test` runs
the check's own cases; anything else prints the script's usage (exit 2)."""


def run(argv, usage, self_test, check, failed, held):
    """`check(tree)` answers the findings; `failed(n)` and `held` are the closing lines."""
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(usage)
        return 2
    findings = check(argv[1])
    for finding in findings:
        print(finding)
    if findings:
        print(failed(len(findings)))
        return 1
    print(held)
    return 0
