// CPU time of processes from /proc, for the share a process takes while the
// page plays.
import { readFileSync, readdirSync } from 'node:fs';
import { execFileSync } from 'node:child_process';

const TICKS = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim()) || 100;

function stat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const close = text.lastIndexOf(')');
    const comm = text.slice(text.indexOf('(') + 1, close);
    const fields = text.slice(close + 2).split(' ');
    return { pid, comm, ppid: Number(fields[1]), cpu: (Number(fields[11]) + Number(fields[12])) / TICKS };
  } catch {
    return null;
  }
}

function cmdline(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').join(' ');
  } catch {
    return '';
  }
}

// Every process below root, with its command line.
export function descendants(root) {
  const all = readdirSync('/proc')
    .filter((d) => /^\d+$/.test(d))
    .map((d) => stat(Number(d)))
    .filter(Boolean);
  const found = [];
  const walk = (pid) => {
    for (const p of all) {
      if (p.ppid === pid) {
        found.push({ ...p, cmd: cmdline(p.pid) });
        walk(p.pid);
      }
    }
  };
  walk(root);
  return found;
}

export function cpuSeconds(pids) {
  const out = {};
  for (const pid of pids) {
    const s = stat(pid);
    if (s) out[pid] = s.cpu;
  }
  return out;
}
