"""A small SVG writer: one horizontal bar per row, the client's figure as a share of its truth."""

from xml.sax.saxutils import escape

WIDTH, LEFT, RIGHT, TOP, BAR, GAP = 1300, 760, 70, 50, 14, 6
LOW, HIGH = 0.8, 1.2  # the axis spans 80 % to 120 % of the truth; bars beyond are clipped and marked
COLOURS = {True: "#2e7d32", False: "#c62828", None: "#757575"}


def position(share):
    clipped = min(max(share, LOW), HIGH)
    return LEFT + (clipped - LOW) / (HIGH - LOW) * (WIDTH - LEFT - RIGHT)


def svg(rows, title):
    charted = [r for r in rows if r.get("ratio") is not None]
    height = TOP + len(charted) * (BAR + GAP) + 40
    parts = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{height}" '
        f'font-family="DejaVu Sans, sans-serif" font-size="11">',
        f'<rect width="{WIDTH}" height="{height}" fill="white"/>',
        f'<text x="10" y="20" font-size="14" font-weight="bold">{escape(title)}</text>',
    ]
    bottom = height - 30
    for tick in (0.8, 0.9, 0.95, 1.0, 1.05, 1.1, 1.2):
        x = position(tick)
        stroke = "#000" if tick == 1.0 else "#ccc"
        parts.append(f'<line x1="{x:.1f}" y1="{TOP - 6}" x2="{x:.1f}" y2="{bottom}" stroke="{stroke}"/>')
        parts.append(f'<text x="{x:.1f}" y="{bottom + 14}" text-anchor="middle">{tick * 100:.0f} %</text>')
    for i, r in enumerate(charted):
        y = TOP + i * (BAR + GAP)
        share = r["ratio"]
        start, end = sorted((position(1.0), position(share)))
        label = f'{r["section"]} · {r["row"]}'
        parts.append(f'<text x="{LEFT - 8}" y="{y + BAR - 3}" text-anchor="end">{escape(label)}</text>')
        parts.append(f'<rect x="{start:.1f}" y="{y}" width="{max(end - start, 1):.1f}" height="{BAR}" '
                     f'fill="{COLOURS[r["met"]]}"/>')
        clipped = "…" if share < LOW or share > HIGH else ""
        parts.append(f'<text x="{WIDTH - RIGHT + 4}" y="{y + BAR - 3}">{share * 100:.1f} %{clipped}</text>')
    parts.append(f'<text x="10" y="{height - 6}" fill="#555">verde: meta atingida · vermelho: meta perdida · '
                 'cinza: sem meta (só informa) · eixo cortado em 80–120 %</text>')
    parts.append("</svg>")
    return "\n".join(parts) + "\n"
