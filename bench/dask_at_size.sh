#!/usr/bin/env bash
# The analysis of a large data set through Dask against tavex3: makes
# N samples (default 10,000,000) of 37 categorical items (codes 1 to 7, all
# driven by one factor) as P CSV partition files (default 20) and as one
# file of the same records, then measures
#   - tavex3 on the one file: wall seconds and peak resident memory
#     (/usr/bin/time -f '%e %M');
#   - tavex.dask.OptimalScaling on the P files with a distributed
#     LocalCluster of 2 worker processes of one thread: wall seconds of the
#     fit, the peak resident memory of each worker (VmHWM of its process at
#     the end) and of the client;
# checks that both result files hold the same objects (the data file's name
# aside) and prints a small table.
#
#   bench/dask_at_size.sh BUILD_DIR [N] [P]
#
# BUILD_DIR holds tavex3 and the Python package's environment (python/venv,
# made by `cmake --build BUILD_DIR --target python_package`). WORK (default
# BUILD_DIR/dask-work) is the directory of the generated files (about 1.5 GB
# for the default size; never committed), kept for the next run of the same
# N and P.
set -euo pipefail

build=$(cd "${1:?usage: dask_at_size.sh BUILD_DIR [N] [P]}" && pwd)
n=${2:-10000000}
parts=${3:-20}
work=${WORK:-$build/dask-work}
py=$build/python/venv/bin/python
[[ -x $build/tavex3 ]] || { echo "dask_at_size.sh: $build/tavex3 is missing; build it first" >&2; exit 1; }
[[ -x $py ]] || { echo "dask_at_size.sh: $py is missing; run cmake --build $build --target python_package first" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "dask_at_size.sh: /usr/bin/time is missing; apt-get install time" >&2; exit 1; }
mkdir -p "$work"
cd "$work"

# The partitions, then the one file: their records under one header line.
data=d_${n}_${parts}
if [[ ! -s $data/whole.csv ]]; then
  mkdir -p "$data"
  "$py" - "$n" "$parts" "$data" <<'PY'
import sys
import numpy as np
n, parts, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
items = 37
rng = np.random.default_rng(20261218)
loading = rng.uniform(0.4, 0.9, items)
header = (",".join(f"q{j + 1}" for j in range(items)) + "\n").encode()
chunk = 250000
with open(f"{out}/whole.csv", "wb") as whole:
    whole.write(header)
    for p in range(parts):
        rows = n // parts + (1 if p < n % parts else 0)
        with open(f"{out}/part{p:02d}.csv", "wb") as f:
            f.write(header)
            while rows > 0:
                m = min(chunk, rows)
                rows -= m
                z = rng.standard_normal((m, 1))
                latent = z * loading + rng.standard_normal((m, items)) * np.sqrt(1 - loading ** 2)
                codes = np.clip(np.rint(4 + 1.5 * latent), 1, 7).astype(np.uint8)
                text = np.empty((m, 2 * items), dtype=np.uint8)
                text[:, 0::2] = codes + ord("0")
                text[:, 1::2] = ord(",")
                text[:, -1] = ord("\n")
                f.write(text.tobytes())
                whole.write(text.tobytes())
PY
fi

# tavex3 on the one file. The result file must leave the report room for
# the scores of every sample (about 2 words a sample at dimension 2, and the
# tables): the same work area for both runs.
words=$(( 2 * n + 600000 ))
cat >whole.script <<SCRIPT
DATA $data/whole.csv
SAVE whole.tvx
SCRIPT
/usr/bin/time -f '%e %M' -o tavex3.time "$build/tavex3" --work "$words" <whole.script >whole.lst || {
  cat whole.lst >&2; echo "dask_at_size.sh: tavex3 failed" >&2; exit 1; }
read -r t_wall t_rss <tavex3.time

# Dask on the partition files.
# A file of its own: the worker processes are started by spawning, which
# imports the main module again.
cat >dask_fit.py <<'PY'
import glob, resource, sys, time
import distributed
import tavex.dask

data, parts, words = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
paths = sorted(glob.glob(f"{data}/part*.csv"))
assert len(paths) == parts, paths


def peak_kb():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return -1


if __name__ == "__main__":
    with distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1,
                                  dashboard_address=None, host="127.0.0.1") as cluster, \
            distributed.Client(cluster) as client:
        start = time.perf_counter()
        model = tavex.dask.OptimalScaling(work=words).fit(paths, client=client)
        wall = time.perf_counter() - start
        workers = sorted(client.run(peak_kb).values())
        client_kb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    model.save("dask.tvx")
    print(f"{wall:.2f}", " ".join(str(w) for w in workers), client_kb, len(model.tables_))
PY
"$py" dask_fit.py "$data" "$parts" "$words" >dask.out
read -r d_wall w1 w2 c_rss tables_bytes <dask.out

# The same result: every object but INFILE (the data file's name) and DATE.
same=$("$py" - whole.tvx dask.tvx <<'PY'
import struct, sys
def objects(path):
    b, out, pos = open(path, "rb").read(), {}, 0
    def record(at):
        (n,) = struct.unpack_from("<I", b, at)
        return b[at + 4:at + 4 + n], at + 8 + n
    while pos < len(b):
        name, pos = record(pos)
        header, pos = record(pos)
        data, pos = record(pos)
        out[name[:8].decode("ascii").rstrip()] = (name, header, data)
    return out
a, b = objects(sys.argv[1]), objects(sys.argv[2])
print("yes" if a.keys() == b.keys() and all(a[k] == b[k] for k in a if k not in ("INFILE", "DATE")) else "NO")
PY
)

mb() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }
size=$(du -m "$data/whole.csv" | cut -f1)
echo "$n samples x 37 items, one file of $size MB and $parts partition files; $(nproc) cores"
printf '%-44s %10s %18s\n' "run" "wall s" "peak memory MB"
printf '%-44s %10s %18s\n' "tavex3, one file" "$t_wall" "$(mb "$t_rss")"
printf '%-44s %10s %18s\n' "tavex.dask, $parts files, 2 worker processes" "$d_wall" \
  "$(mb "$w1") + $(mb "$w2") (client $(mb "$c_rss"))"
echo "tables file of the sum: $tables_bytes bytes; the same result file (INFILE and DATE aside): $same"
