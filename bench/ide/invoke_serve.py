"""The program's commands from a benchmark: one `quillmoor-invoke --serve` process, a request per
line and its answer read back; a failed command ends the benchmark with its text."""
import json
import subprocess
import sys


class Serve:
    def __init__(self, invoke):
        self.proc = subprocess.Popen([invoke, "--serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1)
        self.next_id = 0

    def call(self, cmd, args):
        self.next_id += 1
        self.proc.stdin.write(json.dumps({"cmd": cmd, "args": args, "id": self.next_id}) + "\n")
        self.proc.stdin.flush()
        answer = json.loads(self.proc.stdout.readline())
        if not answer.get("ok"):
            sys.exit(f"{cmd} failed: {answer.get('error')}")
        return answer["value"]

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()
