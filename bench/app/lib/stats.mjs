// Medians, spreads and ratios of alternating runs.

const finite = (xs) => xs.filter((x) => Number.isFinite(x));

export function median(xs) {
  const s = finite(xs).sort((a, b) => a - b);
  if (!s.length) return NaN;
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

// The smallest and largest of the runs: [lo, hi], NaN when there are none.
export function spread(xs) {
  const s = finite(xs);
  return s.length ? [Math.min(...s), Math.max(...s)] : [NaN, NaN];
}

// num/den of two programs' medians, and the spread of the ratios of the rounds: the
// programs run alternately, so round i of one is paired with round i of the other
// (no spread from a single round).
export function ratio(numRuns, denRuns) {
  const value = median(numRuns) / median(denRuns);
  const rounds = [];
  for (let i = 0; i < Math.min(numRuns.length, denRuns.length); i++) rounds.push(numRuns[i] / denRuns[i]);
  const [lo, hi] = rounds.length > 1 ? spread(rounds) : [NaN, NaN];
  return { value, lo, hi };
}

export function fmt(x, d = 1) { return Number.isFinite(x) ? x.toFixed(d) : "n/a"; }
export const fmtSpread = ([lo, hi], d = 1) => Number.isFinite(lo) ? `${fmt(lo, d)}-${fmt(hi, d)}` : "";
