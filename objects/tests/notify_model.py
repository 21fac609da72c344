#!/usr/bin/env python3
"""Random attach, detach and notify scripts for observable objects, with the deliveries
a model of the observer rules predicts (written from the rules, not from the C++ code):

- a walk tells the dependents in attachment order (OnUpdateEx when extra is not 0);
- attach and detach requests made while any walk of the sender runs are queued, and
  only the outermost walk replays them, oldest first, after it ends;
- attaching sends the initial update (code 0) even when already attached; a dependent
  is listed once.

Observers react to what they are told with more attaches, detaches and notifications
(nested notifications of the same object included). Reactions hang off codes 0, 1 and
2 only, and the notifications they send use codes 5 and 6, so every script ends.

    notify_model.py OUT [SEED [COUNT]]

File format, one record a line:
    SCRIPT n                  n objects numbered 0 .. n-1
    REACT o code OP           when o is told `code`, it runs OP
    OP OP                     a top-level operation
    LOG o s code hint extra   a delivery to o from s, in order
    END
OP is  A s o  (s.AddDependent(o)),  R s o  (s.RemoveDependent(o)) or
       N s code hint extra  (s.NotifyDependents(code, hint, extra)).
"""

import random
import sys


class Model:
    def __init__(self, n, reactions):
        self.deps = [[] for _ in range(n)]
        self.busy = [0] * n
        self.queue = [[] for _ in range(n)]
        self.reactions = reactions  # (o, code) -> [op]
        self.log = []

    def run(self, op):
        if op[0] == "A":
            self.add(op[1], op[2])
        elif op[0] == "R":
            self.remove(op[1], op[2])
        else:
            self.notify(op[1], op[2], op[3], op[4])

    def deliver(self, o, s, code, hint, extra):
        self.log.append((o, s, code, hint, extra))
        for op in self.reactions.get((o, code), []):
            self.run(op)

    def add(self, s, o):
        if self.busy[s]:
            self.queue[s].append((o, 1))
            return
        if o not in self.deps[s]:
            self.deps[s].append(o)
        self.deliver(o, s, 0, 0, 0)

    def remove(self, s, o):
        if self.busy[s]:
            self.queue[s].append((o, 0))
            return
        if o in self.deps[s]:
            self.deps[s].remove(o)

    def notify(self, s, code, hint, extra):
        self.busy[s] += 1
        # No request changes the list while a walk runs: it is walked as it stands.
        for o in list(self.deps[s]):
            self.deliver(o, s, code, hint, extra)
        self.busy[s] -= 1
        if self.busy[s]:
            return
        while self.queue[s]:
            o, add = self.queue[s].pop(0)
            if add:
                self.add(s, o)
            else:
                self.remove(s, o)


def make_script(rng):
    n = rng.randint(3, 6)
    reactions = {}
    for o in range(n):
        for code in (0, 1, 2):
            if rng.random() < 0.45:
                ops = []
                for _ in range(rng.randint(1, 3)):
                    kind = rng.choice("ARN" if code else "RN")
                    s = rng.randrange(n)
                    if kind == "N":
                        ops.append(("N", s, rng.choice((5, 6)), rng.randrange(4), rng.choice((0, 0, 77))))
                    else:
                        ops.append((kind, s, rng.randrange(n)))
                reactions[(o, code)] = ops
    top = []
    for _ in range(rng.randint(10, 40)):
        r = rng.random()
        if r < 0.4:
            top.append(("A", rng.randrange(n), rng.randrange(n)))
        elif r < 0.55:
            top.append(("R", rng.randrange(n), rng.randrange(n)))
        else:
            top.append(("N", rng.randrange(n), rng.choice((1, 2)), rng.randrange(4), rng.choice((0, 0, 1234))))
    model = Model(n, reactions)
    for op in top:
        model.run(op)
    return n, reactions, top, model.log


def fmt(op):
    return " ".join(str(x) for x in op)


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    stream = int(argv[2]) if len(argv) > 2 else 20261213
    count = int(argv[3]) if len(argv) > 3 else 400
    rng = random.Random(stream)
    lines = []
    deliveries = 0
    for _ in range(count):
        n, reactions, top, log = make_script(rng)
        lines.append("SCRIPT %d" % n)
        for (o, code), ops in sorted(reactions.items()):
            for op in ops:
                lines.append("REACT %d %d %s" % (o, code, fmt(op)))
        for op in top:
            lines.append("OP " + fmt(op))
        for entry in log:
            lines.append("LOG " + fmt(entry))
        lines.append("END")
        deliveries += len(log)
    import os
    os.makedirs(os.path.dirname(os.path.abspath(argv[1])), exist_ok=True)
    with open(argv[1], "w") as f:
        f.write("\n".join(lines) + "\n")
    print("%d scripts, %d deliveries" % (count, deliveries))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
