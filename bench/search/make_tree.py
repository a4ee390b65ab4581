#!/usr/bin/env python3
"""Makes the search benchmark's folder tree: empty files in a breadth-first tree.

usage: make_tree.py ROOT [--folders N] [--files-per-folder M] [--fanout F]

Every folder holds M empty files whose names mix the searched video extensions (in
both cases) with other files and near misses (".rm.bak", ".avi~"), and names with
spaces, commas, quotes and Chinese characters; folders branch F ways until N exist.
The same arguments always give the same tree. Prints the number of folders and files
and how many files carry each extension.
"""
import argparse
import collections
import os

EXTENSIONS = (".rm", ".rmvb", ".avi", ".mpg", ".wmv", ".asf", ".RM", ".WMV", ".Avi",
              ".txt", ".jpg", ".mp3", ".rm.bak", ".avi~", ".wmvx")
STEMS = ("clip", "电影 第一集", "holiday 2004", "a,b", "it's", "家庭录像", "TRAILER", "片段")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("root")
    ap.add_argument("--folders", type=int, default=5000)
    ap.add_argument("--files-per-folder", type=int, default=20)
    ap.add_argument("--fanout", type=int, default=5)
    args = ap.parse_args()

    os.makedirs(args.root, exist_ok=True)
    pending = collections.deque([args.root])
    folders, files, made = 0, 0, 0
    per_extension = collections.Counter()
    while pending:
        folder = pending.popleft()
        folders += 1
        for i in range(args.files_per_folder):
            # Steps through both lists at coprime strides, so names vary between folders.
            n = folders * 7 + i * 11
            ext = EXTENSIONS[n % len(EXTENSIONS)]
            name = f"{STEMS[(n // len(EXTENSIONS)) % len(STEMS)]} {i:03d}{ext}"
            open(os.path.join(folder, name), "wb").close()
            files += 1
            per_extension[ext.lower()] += 1
        for j in range(args.fanout):
            if made >= args.folders - 1:
                break
            made += 1
            sub = os.path.join(folder, f"子目录 {j}" if j == 0 else f"sub{j}")
            os.mkdir(sub)
            pending.append(sub)
    counts = " ".join(f"{k}={v}" for k, v in sorted(per_extension.items()))
    print(f"folders={folders} files={files} {counts}")


if __name__ == "__main__":
    main()
