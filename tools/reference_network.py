#!/usr/bin/env python3
"""Writes the reference network of the side-by-side benchmark as an orvo-file.

Switches 0..S-1 in a line (switch i linked to i-1) or a binary tree (switch i linked to
(i-1)//2); host h on switch h*S//H; flow f from host f%H to host (f%H + H//2 + f//H) % H (the
next host if that is the source), one IPDU of 8*B bits every P seconds from offset
floor(f*P/F) ns. Every port untagged in VLAN 1, links of length 0.1 (1 ns), "IP Stack" and
"Routing Module" at 0 s. Timers between switch ports: for each path length the first flow
from its first to its last switch, and for flow 0 one per switch it crosses.

    tools/reference_network.py --S 4 --H 16 --F 64 > reference.orvo
    tools/reference_network.py --list --T 10      # links and flows, as the peer lists them
"""
import argparse
import math
import sys
from decimal import Decimal
from fractions import Fraction


def build(args):
    S, H, F = args.S, args.H, args.F
    links = []  # (kind a, index a, kind b, index b)
    for i in range(1, S):
        parent = i - 1 if args.topo == "line" else (i - 1) // 2
        links.append(("switch", parent, "switch", i))
    host_switch = [h * S // H for h in range(H)]
    for h in range(H):
        links.append(("host", h, "switch", host_switch[h]))

    flows = []
    period = Fraction(Decimal(args.P))
    for f in range(F):
        src = f % H
        dst = (f % H + H // 2 + f // H) % H
        if dst == src:
            dst = (src + 1) % H
        offset_ns = math.floor(Fraction(f) * period * 10**9 / F)
        frames = 0
        end = Fraction(Decimal(args.T))
        while Fraction(offset_ns, 10**9) + frames * period < end:
            frames += 1
        flows.append((f, src, dst, offset_ns, frames))
    return links, host_switch, flows


def switch_path(a, b, topo):
    """Switches from a to b inclusive."""
    if topo == "line":
        step = 1 if b >= a else -1
        return list(range(a, b + step, step))
    up, down = [a], [b]
    while up[-1] != down[-1]:
        if up[-1] > down[-1]:
            up.append((up[-1] - 1) // 2)
        else:
            down.append((down[-1] - 1) // 2)
    return up + list(reversed(down[:-1]))


def write_orvo(args, links, host_switch, flows, out):
    S, H = args.S, args.H
    speed = args.speed * 1_000_000
    # Ports of each switch, in link order: name per neighbour.
    switch_ports = {s: [] for s in range(S)}
    for kind_a, a, kind_b, b in links:
        if kind_a == "switch":
            switch_ports[a].append(("switch", b))
            switch_ports[b].append(("switch", a))
        else:
            switch_ports[b].append(("host", a))

    def port_of(s, kind, index):
        return "P%d" % (switch_ports[s].index((kind, index)) + 1)

    w = out.write
    w('<?xml version="1.0" encoding="UTF-8"?>\n')
    w("<!-- Reference network: S=%d H=%d F=%d B=%d P=%s T=%s speed=%d Mbit/s topo=%s -->\n"
      % (S, H, args.F, args.B, args.P, args.T, args.speed, args.topo))
    w('<Network version="40">\n  <IPDUs>\n')
    for f, src, dst, offset_ns, frames in flows:
        offset = "%d.%09d" % divmod(offset_ns, 10**9)
        w('    <Ipdu name="I%d" bitSize="%d" period="%s" offset="%s" sourceHost="H%d"/>\n'
          % (f, 8 * args.B, args.P, offset, src))
    w("  </IPDUs>\n  <Hosts>\n")
    for h in range(H):
        w('    <Host name="H%d"><EthernetPorts><EthernetPort name="P1" portNumber="1" speed="%d" '
          'macAddress="02:00:00:00:%02x:%02x"/></EthernetPorts>\n' % (h, speed, h >> 8, h & 0xFF))
        w('      <SoftwareComponents><SoftwareComponent name="IP Stack" executionTime="0"/>'
          '<SoftwareComponent name="Routing Module" executionTime="0"/></SoftwareComponents></Host>\n')
    w("  </Hosts>\n  <Switches>\n")
    for s in range(S):
        w('    <Switch name="SW%d">' % s)
        for i in range(len(switch_ports[s])):
            w('<EthernetPort name="P%d" portNumber="%d" speed="%d"/>' % (i + 1, i + 1, speed))
        w("</Switch>\n")
    w('  </Switches>\n  <Vlans>\n    <Vlan name="V1" vid="1">\n')
    for h in range(H):
        w('      <EthernetPort name="H%d.P1" tagged="false"/>\n' % h)
    for s in range(S):
        for i in range(len(switch_ports[s])):
            w('      <EthernetPort name="SW%d.P%d" tagged="false"/>\n' % (s, i + 1))
    w("    </Vlan>\n  </Vlans>\n  <EthernetLinks>\n")
    for n, (kind_a, a, kind_b, b) in enumerate(links):
        if kind_a == "switch":
            end_a, end_b = "SW%d.%s" % (a, port_of(a, "switch", b)), "SW%d.%s" % (b, port_of(b, "switch", a))
        else:
            end_a, end_b = "H%d.P1" % a, "SW%d.%s" % (b, port_of(b, "host", a))
        w('    <Link name="L%d" portA="%s" portB="%s" length="0.1"/>\n' % (n, end_a, end_b))
    w("  </EthernetLinks>\n  <EthernetFrames>\n")
    paths = {}
    for f, src, dst, offset_ns, frames in flows:
        switches = switch_path(host_switch[src], host_switch[dst], args.topo)
        paths[f] = (src, dst, switches)
        nodes = ['<Node name="H%d"/>' % src] + ['<Node name="SW%d"/>' % s for s in switches] + ['<Node name="H%d"/>' % dst]
        w('    <EthernetFrame name="F%d" delivery="unicast" sourcePort="H%d.P1" ipdu="I%d" priority="0">'
          "<Path>%s</Path></EthernetFrame>\n" % (f, src, f, "".join(nodes)))
    w("  </EthernetFrames>\n  <Timers>\n")
    seen_lengths = set()
    for f in sorted(paths):
        src, dst, switches = paths[f]
        if len(switches) in seen_lengths:
            continue
        seen_lengths.add(len(switches))
        first, last = switches[0], switches[-1]
        w('    <Timer name="F%d over %d switches" object="F%d" start="SW%d.%s" stop="SW%d.%s"/>\n'
          % (f, len(switches), f, first, port_of(first, "host", src), last, port_of(last, "host", dst)))
    src, dst, switches = paths[0]
    for i, s in enumerate(switches):
        ingress = port_of(s, "host", src) if i == 0 else port_of(s, "switch", switches[i - 1])
        egress = port_of(s, "host", dst) if i == len(switches) - 1 else port_of(s, "switch", switches[i + 1])
        w('    <Timer name="F0 through SW%d" object="F0" start="SW%d.%s" stop="SW%d.%s"/>\n'
          % (s, s, ingress, s, egress))
    w("  </Timers>\n</Network>\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--S", type=int, default=4)
    parser.add_argument("--H", type=int, default=16)
    parser.add_argument("--F", type=int, default=64)
    parser.add_argument("--B", type=int, default=100)
    parser.add_argument("--P", default="0.001")
    parser.add_argument("--T", default="10")
    parser.add_argument("--speed", type=int, default=100, help="Mbit/s")
    parser.add_argument("--topo", choices=["line", "tree"], default="line")
    parser.add_argument("--list", action="store_true", help="print links and flows as the peer does")
    args = parser.parse_args()
    links, host_switch, flows = build(args)
    if args.list:
        for kind_a, a, kind_b, b in links:
            print("link %s %d %s %d" % (kind_a, a, kind_b, b))
        for f, src, dst, offset_ns, frames in flows:
            print("flow %d src %d dst %d offset_ns %d frames %d" % (f, src, dst, offset_ns, frames))
        return
    write_orvo(args, links, host_switch, flows, sys.stdout)


if __name__ == "__main__":
    main()
