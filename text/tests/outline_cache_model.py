"""Replays the outline cache scripts of textoutline_test (cache.txt) on a model of the
cache's arrays: growth by 500 points and 10 characters, the gap opened for an insertion,
removal with the later positions moved back, and shrinking once more than 20 characters
or 1000 points are free. Every handle entry must keep pointing at its own first point."""
import sys

failures = []


def fail(message):
    failures.append(message)
    if len(failures) <= 30:
        print(message)


class Model:
    def __init__(self, n):
        self.count = self.pc = 0
        self.free_slots = n + 10 if n > 0 else 0
        self.free_points = 50 * n + 500 if n > 0 else 0
        self.allocated = n > 0
        self.points, self.handles, self.ids, self.positions = [], [], [], []

    def reserve(self, reset):
        if self.free_points < 500 or (reset and self.free_points != 500):
            self.free_points = 500 if reset else self.free_points + 500
        if self.free_slots < 10 or (reset and self.free_slots != 10):
            self.free_slots = 10 if reset else self.free_slots + 10
        self.allocated = True

    def first(self, at):
        return self.handles[2 * at] if at < self.count else self.pc

    def insert(self, at, n, pieces):
        p = sum(size for _, size, _ in pieces)
        while self.free_slots < n or self.free_points < p or not self.allocated:
            if self.free_points >= 500 and self.free_slots >= 10 and self.allocated:
                # Reserve would change nothing: the short side grows by the same steps.
                if self.free_points < p:
                    self.free_points += 500
                if self.free_slots < n:
                    self.free_slots += 10
            else:
                self.reserve(False)
        first = self.first(at)
        block, rel, ids = [], [], []
        for pid, size, _ in pieces:
            rel.append(len(block))
            ids.append(pid)
            block.extend([pid] * size)
        self.points[first:first] = block
        self.handles = self.handles[: 2 * at] + [r + first for r in rel] + [h + p for h in self.handles[2 * at:]]
        self.ids[2 * at:2 * at] = ids
        self.positions[2 * at:2 * at] = [x for _, _, x in pieces]
        self.count += n
        self.pc += p
        self.free_slots -= n
        self.free_points -= p

    def remove(self, at):
        first, nxt = self.first(at), self.first(at + 1)
        removed = nxt - first
        dx = self.positions[2 * (at + 1)] - self.positions[2 * at] if at + 1 < self.count else 0
        del self.points[first:nxt]
        del self.ids[2 * at:2 * at + 2]
        del self.positions[2 * at:2 * at + 2]
        self.handles = self.handles[: 2 * at] + [h - removed for h in self.handles[2 * at + 2:]]
        self.positions[2 * at:] = [x - dx for x in self.positions[2 * at:]]
        self.count -= 1
        self.pc -= removed
        self.free_slots += 1
        self.free_points += removed
        many_points = self.free_points > 1000
        if self.free_slots > 20 or many_points:
            self.reserve(True)
        return many_points


def main():
    lines = [l.split() for l in open(sys.argv[1]) if l.strip()]
    model, steps, shrinks = None, 0, 0
    i = 0
    while i < len(lines):
        words = lines[i]
        if words[0] == "init":
            model = Model(int(words[1]))
            i += 1
            continue
        if words[0] == "insert":
            at, n = int(words[1]), int(words[2])
            v = list(map(int, words[3:]))
            model.insert(at, n, list(zip(v[0::3], v[1::3], v[2::3])))
        elif words[0] == "remove":
            shrinks += model.remove(int(words[1]))
        state, handles, positions, points = lines[i + 1], lines[i + 2], lines[i + 3], lines[i + 4]
        i += 5
        steps += 1
        want = [model.count, model.pc, model.free_slots, model.free_points, 1]
        got = list(map(int, state[1:]))
        if got != want:
            fail(f"step {steps} ({' '.join(words[:2])}): count, points, free slots, free points, valid {got}, model {want}")
            continue
        end = handles.index("end")
        if list(map(int, handles[1:end])) != model.handles:
            fail(f"step {steps}: handle indexes differ from the model")
        if model.count and int(handles[end + 1]) != -8 * max(model.pc, 1):
            fail(f"step {steps}: end entry {handles[end + 1]}")
        if list(map(int, positions[1:])) != model.positions:
            fail(f"step {steps}: positions differ from the model")
        pts = list(map(int, points[1:]))
        if pts != model.points:
            fail(f"step {steps}: points differ from the model")
        # Independent of the model's arithmetic: each entry's first point is its own.
        for k, h in enumerate(map(int, handles[1:end])):
            if not 0 <= h < len(pts) or pts[h] != model.ids[k] or (h > 0 and pts[h - 1] == pts[h]):
                fail(f"step {steps}: handle entry {k} points at {h}, not at the start of piece {model.ids[k]}")
                break
    if shrinks == 0:
        fail("no removal made the arrays shrink")
    print(f"{steps} steps replayed, {shrinks} shrinks, {len(failures)} failures")
    return 1 if failures or steps < 500 else 0


if __name__ == "__main__":
    sys.exit(main())
