"""The standard-input row of bench_scpi_access_bench under callgrind,
counted only over its rounds after the first (the bench marks them; see
LaterRoundsBegin): what runs once a process or a session, or on its first
message, stays out, however often its loops turn."""
import glob
import os
import subprocess
import sys
import tempfile


def callgrind(bench, *options):
    """The callgrind output of the later rounds of `bench`, run with `options`."""
    base = os.path.join(tempfile.mkdtemp(), "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", *options, f"--callgrind-out-file={base}",
                    "--zero-before=*LaterRoundsBegin*", "--dump-before=*LaterRoundsEnd*", bench,
                    "--benchmark_filter=StandardInputIdentification/1"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    out = base + ".1"  # the part from the second round to the end of input
    if not os.path.exists(out):
        sys.exit(f"no part was dumped ({glob.glob(base + '*')}): is the bench's row marked?")
    return out
