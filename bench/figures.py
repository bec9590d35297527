"""Turns the raw files of one benchmark run (bench/inside.sh, bench/measure.py, hyperfine) into rows:
each a figure of the client, the truth or the tool it is held against, and the goal it must meet."""

import collections
import glob
import json
import math
import os
import statistics
import subprocess

# TCP payload of a full Ethernet frame at MTU 1500 with timestamps: 1500 - 20 (IP) - 20 (TCP)
# - 12 (timestamp option) = 1448 bytes of the 1514 that tc tbf counts (14 bytes of Ethernet header).
PAYLOAD_SHARE = 1448 / 1514
SEGMENT_PAYLOAD, FRAME_HEADERS = 1448, 1514 - 1448
LINKS = [("10mbit", 10), ("100mbit", 100), ("1000mbit", 1000), ("none", None)]
DIRECTIONS = [("download", "Download"), ("upload", "Upload")]


def load(path):
    with open(path) as f:
        return json.load(f)


def curl_lines(path):
    with open(path) as f:
        return [json.loads(line) for line in f if line.strip()]


def client_report(directory):
    found = glob.glob(os.path.join(directory, "report-*.json"))
    return load(found[0])["report"] if found else None


def curl_mbps(path, direction):
    """curl's rate in Mbit/s, or None when its run left nothing."""
    if not os.path.exists(path):
        return None
    transfer = curl_lines(path)[0]
    moved = transfer["size_download" if direction == "download" else "size_upload"]
    return moved * 8 / 1e6 / (transfer["time_total"] - transfer["time_pretransfer"])


def iperf_mbps(path):
    """iperf3's rate at the receiving end in Mbit/s, or None when its run left nothing."""
    return load(path)["end"]["sum_received"]["bits_per_second"] / 1e6 if os.path.exists(path) else None


def row(section, name, measured, unit, truth=None, truth_label="", goal=None):
    """goal: (kind, limit) with kind "ratio" (|m/t - 1| <= limit), "ratio>=" , "ratio<=",
    "difference" (|m - t| <= limit) or "below" (m < limit); None when the row only informs. A goal
    whose figures are missing is missed. A row named "A − B" is shown as a difference, any other as
    a ratio."""
    entry = {"section": section, "row": name, "measured": measured, "unit": unit, "truth": truth,
             "truth_label": truth_label, "shown_as": "difference" if " − " in name else "ratio",
             "goal": {"kind": goal[0], "limit": goal[1]} if goal else None, "met": None}
    if measured is not None and truth:
        entry["ratio"] = measured / truth
        entry["difference"] = measured - truth
    if goal:
        kind, limit = goal
        judged = measured is not None and (kind == "below" or "ratio" in entry)
        entry["met"] = judged and {
            "ratio": lambda: abs(entry["ratio"] - 1) <= limit,
            "ratio>=": lambda: entry["ratio"] >= limit,
            "ratio<=": lambda: entry["ratio"] <= limit,
            "difference": lambda: abs(entry["difference"]) <= limit,
            "below": lambda: measured < limit,
        }[kind]()
    return entry


def shown(value, digits):
    return "—" if value is None else f"{value:.{digits}f}"


def repeats(raw, kind):
    """The directories of every repetition of one kind of sandbox run (KIND-1, KIND-2...)."""
    return sorted(glob.glob(os.path.join(raw, f"{kind}-[0-9]*")))


def median_of(runs, figure):
    """The median over the repetitions of one figure; None when no repetition has it."""
    values = [v for v in (figure(run) for run in runs) if v is not None]
    return statistics.median(values) if values else None


def transfer_figures(base):
    """Every rate of one throughput run, in Mbit/s, by (tool, direction)."""
    company = (client_report(os.path.join(base, "company")) or {}).get("public_velocimetro_result", {})
    ookla = (client_report(os.path.join(base, "public")) or {}).get("public_speedtest_result", {})
    figures = {}
    for direction, title in DIRECTIONS:
        figures[("company", direction)] = company.get("speed", {}).get(f"{title}Mbps")
        figures[("public", direction)] = ookla.get(f"{direction}_mbps")
        figures[("curl", direction)] = curl_mbps(os.path.join(base, f"curl-{direction}.curl.json"), direction)
        figures[("iperf3", direction)] = iperf_mbps(os.path.join(base, f"iperf3-{direction}.iperf3.json"))
    return figures


TOOLS = {"company": "teste da empresa", "public": "teste público", "curl": "curl", "iperf3": "iperf3"}


def median_rates(runs, direction):
    """Each tool's median rate in one direction over the throughput runs (transfer_figures)."""
    return {tool: median_of(runs, lambda f: f[(tool, direction)]) for tool in TOOLS}


def throughput_rows(raw):
    rows = []
    for link, rate in LINKS:
        runs = [transfer_figures(base) for base in repeats(raw, f"throughput-{link}")]
        if not runs:
            continue
        label = f"{rate} Mbit/s" if rate else "sem limite"
        section = f"Vazão · {label}" + (f" · mediana de {len(runs)} execuções" if len(runs) > 1 else "")
        goodput = rate * PAYLOAD_SHARE if rate else None
        for direction, _ in DIRECTIONS:
            value = median_rates(runs, direction)
            curl, iperf = value["curl"], value["iperf3"]
            for tool in ("company", "public"):
                name = f"{TOOLS[tool]}, {direction}"
                if goodput:
                    rows.append(row(section, f"{name} ÷ vazão útil do enlace", value[tool], "Mbit/s", goodput,
                                    f"{goodput:.2f}", ("ratio", 0.02)))
                    rows.append(row(section, f"{name} ÷ iperf3", value[tool], "Mbit/s", iperf, shown(iperf, 2),
                                    ("ratio", 0.02)))
                    rows.append(row(section, f"{name} ÷ curl", value[tool], "Mbit/s", curl, shown(curl, 2)))
                else:
                    rows.append(row(section, f"{name} ÷ curl", value[tool], "Mbit/s", curl, shown(curl, 0),
                                    ("ratio>=", 0.95)))
                    rows.append(row(section, f"{name} ÷ iperf3", value[tool], "Mbit/s", iperf, shown(iperf, 0)))
            if goodput:
                for tool in ("curl", "iperf3"):
                    rows.append(row(section, f"{TOOLS[tool]}, {direction} ÷ vazão útil do enlace", value[tool],
                                    "Mbit/s", goodput, f"{goodput:.2f}"))
    return rows


def company_speed(directory):
    return (client_report(directory) or {}).get("public_velocimetro_result", {}).get("speed", {})


def probe_rows(base, section, delay):
    """The company test's idle latency in one latency run against curl's probes over the same
    delay (the server's, or the line's round trip)."""
    speed = company_speed(os.path.join(base, "company"))
    rows = []
    # Paced as the client's probes are (an idle connection and idle threads wake up more slowly
    # than back-to-back requests find them): the baseline the goal is held against.
    for name, label, goal in [("curl-ping-paced", "curl a 4 por segundo", ("difference", 0.5)),
                              ("curl-ping", "curl seguido", None)]:
        path = os.path.join(base, f"{name}.curl.json")
        if not os.path.exists(path):
            continue
        # On a reused connection every timer but the first byte's is about zero, and curl stamps
        # its pretransfer only once the request is sent: the whole exchange is time_starttransfer.
        # The first probe, which opened the connection, is left out as the client leaves it out.
        ttfb = [t["time_starttransfer"] * 1000 for t in curl_lines(path)[1:]]
        baseline = statistics.mean(ttfb) - delay
        spread = statistics.pstdev(ttfb)
        rows.append(row(section, f"PingMs − (atraso + base do {label})", speed.get("PingMs"), "ms",
                        delay + baseline, f"{delay} + {baseline:.3f}", goal))
        rows.append(row(section, f"JitterMs ÷ desvio padrão do {label}", speed.get("JitterMs"), "ms", spread,
                        f"{spread:.3f}"))
    return rows


def latency_rows(raw, delays):
    rows = []
    for delay in delays:
        base = os.path.join(raw, f"latency-{delay}-1")
        if os.path.isdir(base):
            rows += probe_rows(base, f"Latência · atraso {delay} ms", delay)
    return rows


def under_loads(base):
    """Each speed test's under_load record in one run, by tool."""
    company = company_speed(os.path.join(base, "company")).get("under_load")
    public = (client_report(os.path.join(base, "public")) or {}).get("public_speedtest_result", {}).get("under_load")
    return {"company": company or {}, "public": public or {}}


def timed_pings(path):
    """(arrival in seconds, round trip in ms) of each answer of ping -D."""
    pings = []
    with open(path) as f:
        for line in f:
            if line.startswith("[") and "time=" in line:
                pings.append((float(line[1:line.index("]")]), float(line.split("time=")[1].split()[0])))
    return pings


def transfer_pings(pings, queued_ms):
    """The pings during the download and during the upload: from the first that waited in the queue
    to the last, halved, as the two transfers follow one another with equal lengths."""
    waited = [at for at, rtt in pings if rtt > queued_ms]
    if not waited:
        return [], []
    start, end = waited[0], waited[-1]
    middle = (start + end) / 2
    return ([rtt for at, rtt in pings if start <= at < middle], [rtt for at, rtt in pings if middle <= at <= end])


def captured_connections(path):
    """Each TCP connection of a header capture (tcpdump -w) by its two ends: its packets as (time in
    seconds, payload bytes, bytes on the wire). The capture may hold the kernel's merged packets of
    many segments: each segment counts its own frame headers."""
    listing = subprocess.run(["tcpdump", "-r", path, "-nn", "-tt", "-q"], capture_output=True, text=True).stdout
    connections = collections.defaultdict(list)
    for line in listing.splitlines():
        fields = line.split()
        if "IP" not in fields or not fields[-1].isdigit():
            continue
        at = fields.index("IP")
        ends = tuple(sorted((fields[at + 1], fields[at + 3].rstrip(":"))))
        payload = int(fields[-1])
        frames = max(1, math.ceil(payload / SEGMENT_PAYLOAD))
        connections[ends].append((float(fields[0]), payload, payload + frames * FRAME_HEADERS))
    return connections


def probe_cost(path):
    """What the other connections put on the link while a speed test's transfers run: (share of the
    transfers' own bytes on the wire in %, kbit/s). The transfers are the connections that carry
    more than a megabyte; their first and last data packet bound the window."""
    connections = captured_connections(path) if os.path.exists(path) else {}
    transfers = {ends for ends, packets in connections.items() if sum(p[1] for p in packets) > 1_000_000}
    sent = [at for ends in transfers for at, payload, _ in connections[ends] if payload > 0]
    if not sent:
        return None, None
    start, end = min(sent), max(sent)

    def wire(ends_set):
        return sum(w for ends in ends_set for at, _, w in connections[ends] if start <= at <= end)

    others = wire(connections.keys() - transfers)
    return 100 * others / wire(transfers), 8 * others / 1e3 / (end - start)


def wan_rows(raw, delay_ms, rate_mbps, losses, queue_rate_mbps, queue_ms):
    """The long-distance link: idle latency against the line's round trip, TCP's loss figures against
    the injected loss, the rate on a lossy line against curl and iperf3, and the latency under load
    against ICMP through the same queue."""
    round_trip = 2 * delay_ms
    rows = []
    base = os.path.join(raw, "wan-idle-1")
    if os.path.isdir(base):
        section = f"Enlace longo · ida e volta de {round_trip} ms"
        rows.append(row(section, "PingMs − ida e volta configurada", company_speed(os.path.join(base, "company"))
                        .get("PingMs"), "ms", round_trip, f"{round_trip}", ("difference", 0.5)))
        rows += probe_rows(base, section, round_trip)
    for loss in losses:
        runs = repeats(raw, f"wan-loss-{loss}")
        if not runs:
            continue
        section = (f"Enlace longo com perda · {round_trip} ms, {loss} % em cada sentido, {rate_mbps} Mbit/s"
                   + (f" · mediana de {len(runs)} execuções" if len(runs) > 1 else ""))
        loads = [under_loads(base) for base in runs]
        for tool in ("company", "public"):
            for figure, label, limit in (("upload_retransmit_percent", "retransmissão no upload", 0.5),
                                         ("download_loss_percent", "fora de ordem no download", 1.0)):
                rows.append(row(section, f"{TOOLS[tool]}: {label} − perda",
                                median_of(loads, lambda load: load[tool].get(figure)), "%", loss, f"{loss}",
                                ("difference", limit)))
        rates = [transfer_figures(base) for base in runs]
        for direction, _ in DIRECTIONS:
            value = median_rates(rates, direction)
            iperf, curl = value["iperf3"], value["curl"]
            for tool in ("company", "public"):
                rows.append(row(section, f"{TOOLS[tool]}, {direction} ÷ iperf3", value[tool], "Mbit/s",
                                iperf, shown(iperf, 2), ("ratio", 0.05) if tool == "company" else None))
                rows.append(row(section, f"{TOOLS[tool]}, {direction} ÷ curl", value[tool], "Mbit/s",
                                curl, shown(curl, 2)))
    base = os.path.join(raw, "wan-queue-1")
    if os.path.isdir(base):
        section = (f"Latência sob carga · {round_trip} ms, fila de {queue_ms} ms a {queue_rate_mbps} Mbit/s, "
                   "emissores reno")
        loads = under_loads(base)
        full = round_trip + queue_ms
        for tool in ("company", "public"):
            path = os.path.join(base, f"{tool}.pings")
            during = transfer_pings(timed_pings(path), round_trip + 30) if os.path.exists(path) else ([], [])
            for (direction, _), pings in zip(DIRECTIONS, during):
                ours = loads[tool].get(f"{direction}_latency_ms")
                icmp = statistics.median(pings) if pings else None
                rows.append(row(section, f"{TOOLS[tool]}, {direction}: mediana ÷ ICMP nos mesmos instantes", ours,
                                "ms", icmp, shown(icmp, 1), ("ratio", 0.10)))
                rows.append(row(section, f"{TOOLS[tool]}, {direction}: mediana ÷ fila cheia", ours, "ms", full,
                                f"{round_trip} + {queue_ms}"))
            share, kbps = probe_cost(os.path.join(base, f"{tool}.pcap"))
            rows.append(row(section, f"{TOOLS[tool]}: sondas sob carga, parte do enlace", share, "%", goal=("below", 1)))
            rows.append(row(section, f"{TOOLS[tool]}: sondas sob carga", kbps, "kbit/s"))
    return rows


def curl_phases(transfer):
    return {
        "DNSLookup": transfer["time_namelookup"],
        "TCPConnection": transfer["time_connect"] - transfer["time_namelookup"],
        "TLSHandshake": max(0.0, transfer["time_appconnect"] - transfer["time_connect"]),
        # The client counts its first byte from the TCP connection, the TLS handshake included.
        "ServerProcessing": transfer["time_starttransfer"] - transfer["time_connect"],
        "Setup": max(transfer["time_appconnect"], transfer["time_connect"]),
    }


PHASES = [("DNSLookup", "DNS"), ("TCPConnection", "TCP"), ("TLSHandshake", "TLS"),
          ("ServerProcessing", "primeiro byte desde a conexão"), ("Setup", "DNS + TCP + TLS")]


def client_phase(endpoint, field):
    """One phase of one quick-check exchange in milliseconds; "Setup" is the three before the request."""
    parts = ["DNSLookup", "TCPConnection", "TLSHandshake"] if field == "Setup" else [field]
    return sum(endpoint[part] for part in parts) / 1e6


def phase_rows(raw, delay_ms):
    base = os.path.join(raw, "phases-1")
    report = client_report(os.path.join(base, "quick"))
    if report is None:
        return []
    references = [("curl -w, todos juntos", "curl-phases", ("difference", 1.0)),
                  ("curl -w, um a um", "curl-phases-serial", None)]
    rows = []
    section = f"Fases da verificação rápida · serviços a {delay_ms} ms"
    for label, name, goal in references:
        path = os.path.join(base, f"{name}.curl.json")
        if not os.path.exists(path):
            continue
        curl = {t["url"]: curl_phases(t) for t in curl_lines(path)}
        endpoints = [e for e in report["application_health"] if not e["IsSanityCheck"] and e["URL"] in curl]
        for field, title in PHASES:
            ours = statistics.median(client_phase(e, field) for e in endpoints)
            theirs = statistics.median(curl[e["URL"]][field] * 1000 for e in endpoints)
            rows.append(row(section, f"{title}: mediana de {len(endpoints)} endereços − {label}", ours, "ms", theirs,
                            f"{theirs:.3f}", goal if field != "Setup" else None))
    step = report["step_timings_ms"]["apphealth"]
    slowest = max(e["TotalTime"] for e in report["application_health"]) / 1e6
    rows.append(row("Paralelismo", f"etapa 3 ({len(report['application_health'])} serviços a {delay_ms} ms) − "
                    "serviço mais lento", step, "ms", slowest, f"{slowest:.1f}", ("difference", 50)))
    return rows


def trace_rows(raw, delays):
    """The one exchange step 4 times before its measurement, alone on a quiet link, by the same code
    as the quick check's: the client's phases beside those of curl in a process of its own."""
    ours, theirs = [], []
    for delay in delays:
        base = os.path.join(raw, f"latency-{delay}-1")
        company = (client_report(os.path.join(base, "company")) or {}).get("public_velocimetro_result", {})
        if "trace" in company:
            ours.append(company["trace"])
        path = os.path.join(base, "curl-trace.curl.json")
        if os.path.exists(path):
            # Each curl process made two exchanges: the second, past the process's TLS set-up, counts.
            theirs += [curl_phases(t) for t in curl_lines(path)[1::2]]
    if not ours or not theirs:
        return []
    section = f"Fases do pré-teste da etapa 4 · uma troca sozinha ({len(ours)} do cliente, {len(theirs)} do curl)"
    return [row(section, f"{title}: mediana − curl -w", statistics.median(client_phase(t, field) for t in ours),
                "ms", statistics.median(t[field] * 1000 for t in theirs),
                f"{statistics.median(t[field] * 1000 for t in theirs):.3f}",
                ("difference", 1.0) if field != "Setup" else None) for field, title in PHASES]


def deep_rows(report):
    """Step 7 against its rhythm: each endpoint's warm-up (taken as long as its mean hit), hits and
    pauses, the endpoints taken by the catalogue's six workers in order as they free up."""
    results = report.get("deep_health_results") or []
    if not results:
        return []
    workers, pause_ms = 6, 1500
    durations = []
    # Results come in the order they finished; the first hit's time gives the order they started.
    for endpoint in sorted(results, key=lambda e: e["hits"][0]["timestamp"] if e["hits"] else ""):
        times = [h["response_time_ms"] for h in endpoint["hits"]]
        durations.append(statistics.mean(times) + sum(times) + pause_ms * (len(times) - 1))
    free = [0.0] * workers
    for duration in durations:
        first = free.index(min(free))
        free[first] += duration
    rhythm = max(free)
    step = report["step_timings_ms"]["deephealth"]
    return [row("Paralelismo", f"etapa 7 ({len(results)} endereços, {workers} em paralelo) ÷ ritmo", step, "ms",
                rhythm, f"{rhythm:.0f}", ("ratio", 0.02))]


def cost_rows(raw):
    rows = []
    whole = os.path.join(raw, "whole-1")
    if os.path.exists(os.path.join(whole, "whole.json")):
        run = load(os.path.join(whole, "whole.json"))
        rows.append(row("Custo", "RSS máximo de um diagnóstico completo", run["max_rss_kib"] / 1024, "MiB", None,
                        "", ("below", 32)))
        rows.append(row("Custo", f"CPU (usuário + sistema) de um diagnóstico completo ({run['wall_s']:.0f} s)",
                        run["user_s"] + run["sys_s"], "s"))
    unlimited = repeats(raw, "throughput-none")
    for direction, _ in DIRECTIONS:
        def per_gbit(name, run):
            part = load(os.path.join(run, f"{name}.json"))["directions"][direction]
            return part["cpu_s"] / (part["bytes"] * 8 / 1e9) if part["bytes"] else None

        ours = median_of(unlimited, lambda run: per_gbit("company", run))
        theirs = median_of(unlimited, lambda run: per_gbit(f"curl-{direction}", run))
        if ours is not None or theirs is not None:
            rows.append(row("Custo", f"CPU por gigabit, {direction} sem limite ÷ curl", ours, "s/Gbit", theirs,
                            f"{theirs:.3f}" if theirs else "", ("ratio<=", 1.1)))
    banner = os.path.join(raw, "banner", "hyperfine.json")
    if os.path.exists(banner):
        ours, theirs = (r["median"] * 1000 for r in load(banner)["results"])
        rows.append(row("Custo", "exec até o banner (--help, mediana) − curl --help", ours, "ms", theirs,
                        f"{theirs:.2f}", ("difference", 5)))
    return rows


def all_rows(raw, delays, quick_check_delay_ms, wan, wan_queue):
    whole = client_report(os.path.join(raw, "whole-1", "whole"))
    return (throughput_rows(raw) + latency_rows(raw, delays) + wan_rows(raw, *wan, *wan_queue) +
            phase_rows(raw, quick_check_delay_ms) + trace_rows(raw, delays) + (deep_rows(whole) if whole else []) +
            cost_rows(raw))
