#!/usr/bin/python3
"""Writes results.json, results.md and results.svg from one benchmark run's raw files, and prints
the table.

Usage: report.py RAW_DIR OUT_DIR --ping-delays "0 10 50" --quick-check-delay 200 --wan "20 100 1 2 5"
                 --wan-queue "20 200"
"""

import argparse
import json
import os
import platform
import time

import chart
import figures

GOAL_TEXT = {
    "ratio": "±{:.0%}",
    "ratio>=": "≥ {:.0%}",
    "ratio<=": "≤ {:.2f}×",
    "difference": "± {}",
    "below": "< {}",
}
NOTES = """\
- Vazão útil do enlace = taxa do tc tbf × 1448/1514: a carga TCP de um quadro Ethernet cheio com MTU 1500
  e timestamps (1500 − 20 IP − 20 TCP − 12 opções) sobre os 1514 bytes que o tbf conta. Por TLS, os
  registros de 16 KiB somam ainda 22 bytes cada (≤ 0,14 %).
- curl e iperf3: um fluxo, 4 s. A taxa do curl é bytes ÷ (time_total − time_pretransfer); seu envio é um
  corpo de tamanho fixo, respondido pelo servidor só depois de lido inteiro. A do iperf3 é a do lado que
  recebe. O teste da empresa roda com fases curtas (2, 3 e 3 s). De 1 Gbit/s para cima, medianas de 3
  execuções.
- O teste público usa as 4 conexões que o servidor de teste anuncia (threadcount): sem limite, passa de um
  fluxo só e não se compara de igual para igual com curl e iperf3. Sem limite, o envio do curl fica em
  ~2,5 Gbit/s (lê, cifra e envia blocos de 64 KiB num só thread): referência fraca, e seu CPU por gigabit
  no envio é alto pelo mesmo motivo.
- Latência: base = média do tempo até o primeiro byte do curl (time_starttransfer das 19 sondas que reusam
  uma conexão) menos o atraso configurado, na mesma execução. A meta vale para o curl a 4 sondas por
  segundo, o ritmo do cliente: sondas seguidas acham a conexão e as threads acordadas e voltam ~0,3 ms antes.
- Enlace longo: a linha de atraso do sandbox (tools/delay_line) entre o cliente e o mundo, 20 ms em cada
  sentido; a perda é aleatória e independente em cada sentido, e os emissores usam o BBR da máquina, salvo
  na fila funda. Com perda, todas as ferramentas movem dados por 8 s (as fases do teste da empresa são
  2, 8 e 8 s): a 40 ms de ida e volta, a partida dos emissores pesa demais em 3 s; a 1 %, medianas de 3
  execuções, pois as taxas variam de uma para outra: com o BBR da máquina, uma transferência de qualquer
  ferramenta (curl e iperf3 também) às vezes fica em ~25 Mbit/s onde a seguinte faz ~89, e as rajadas de
  quadros descartados com a fila da linha cheia (line.log) acompanham as execuções mais lentas; uma mediana
  de 3 não basta para a meta quando duas execuções de uma mesma ferramenta caem. Retransmissão no upload: bytes reenviados ÷ enviados (TCP_INFO do cliente). O fora de
  ordem no download não é taxa de perda: cada segmento perdido deixa fora de ordem todos os que chegam
  antes do seu reenvio (cerca de uma ida e volta deles), e quem recebe não vê quantos buracos houve; a meta
  de 1 ponto fica para o lado que envia (docs/UNDER_LOAD.md).
- Latência sob carga: emissores reno (enchem a fila), ping -D a cada 200 ms ao lado de cada teste; as
  transferências vão do primeiro ao último ping que esperou na fila (> ida e volta + 30 ms), metade para
  cada sentido. Fila cheia = ida e volta + profundidade da fila, o teto que um emissor reno toca.
- Sondas sob carga: cabeçalhos de todo pacote TCP no enlace do cliente (tcpdump), entre o primeiro e o
  último pacote de dados das transferências (as conexões de mais de 1 MB); as demais conexões, com 66
  bytes de cabeçalhos por quadro, ÷ os bytes das transferências. O custo é fixo (cerca de 4 trocas por
  segundo de ~660 bytes no fio, ~24 kbit/s): fica abaixo de 1 % em enlaces de mais de ~2,5 Mbit/s.
- Fases: curl -w em todos os endereços ao mesmo tempo num só processo (--parallel), como a verificação
  rápida os pede, e um a um, num processo cada; medianas. O primeiro byte conta-se como o cliente o conta,
  desde a conexão TCP (time_starttransfer − time_connect, o TLS incluído).
- Pré-teste da etapa 4: a troca que a etapa 4 cronometra antes de medir, pelo mesmo código da verificação
  rápida, sozinha no enlace, nas 3 execuções de latência; o curl faz 5 por execução, cada processo depois
  de uma troca com outro endereço (TLS já iniciado no processo, nome e conexão novos, como no cliente).
  Mostra as fases do cliente sem a disputa de 25 trocas por 2 núcleos que pesa na verificação rápida.
- Etapa 7: o ritmo é, por endereço, aquecimento (tomado como a média das batidas) + 30 batidas + 29 pausas
  de 1,5 s, os endereços repartidos entre 6 trabalhadores na ordem em que começaram.
- CPU por gigabit: CPU do processo nos intervalos de 20 ms em que os bytes do enlace corriam num sentido,
  ÷ bytes desse sentido na interface. Exec até o banner: hyperfine, 100 execuções de `--help` de cada um.
- A máquina tem 2 núcleos partilhados com outros trabalhos (compilações, testes): os números absolutos de
  CPU e os do enlace de 1 Gbit/s e sem limite são ruidosos; cada linha compara números da mesma execução."""


def cell(value, digits=2):
    if value is None:
        return "—"
    return f"{value:,.{digits}f}".replace(",", " ")


def comparison(r):
    if r.get("ratio") is None:
        return "—"
    if r["shown_as"] == "difference":
        return f'{r["difference"]:+.3f} {r["unit"]}'
    return f'{r["ratio"] * 100:.1f} %'


def goal(r):
    if not r["goal"]:
        return "—"
    text = GOAL_TEXT[r["goal"]["kind"]].format(r["goal"]["limit"])
    return f'{text} {r["unit"]}' if r["goal"]["kind"] in ("difference", "below") else text


def verdict(r):
    return {True: "✅", False: "❌", None: "·"}[r["met"]]


def table(rows):
    header = ["Seção", "Figura", "Medido", "Verdade / referência", "Razão ou Δ", "Meta", ""]
    lines = [header] + [[r["section"], r["row"], f'{cell(r["measured"])} {r["unit"]}', r["truth_label"] or "—",
                         comparison(r), goal(r), verdict(r)] for r in rows]
    return lines


def markdown(lines):
    out = ["| " + " | ".join(lines[0]) + " |", "|" + "---|" * len(lines[0])]
    out += ["| " + " | ".join(line) + " |" for line in lines[1:]]
    return "\n".join(out) + "\n"


def plain(lines):
    widths = [max(len(line[i]) for line in lines) for i in range(len(lines[0]))]
    return "\n".join("  ".join(v.ljust(w) for v, w in zip(line, widths)).rstrip() for line in lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("raw")
    parser.add_argument("out")
    parser.add_argument("--ping-delays", default="0 10 50")
    parser.add_argument("--quick-check-delay", type=int, default=200)
    parser.add_argument("--wan", default="20 100 1 2 5", help="one-way delay (ms), rate (Mbit/s), losses (%%)")
    parser.add_argument("--wan-queue", default="20 200", help="rate (Mbit/s) and depth (ms) of the deep queue")
    args = parser.parse_args()

    delay, rate, *losses = (int(v) for v in args.wan.split())
    rows = figures.all_rows(args.raw, [int(d) for d in args.ping_delays.split()], args.quick_check_delay,
                            (delay, rate, losses), tuple(int(v) for v in args.wan_queue.split()))
    when = time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())
    met = sum(1 for r in rows if r["met"])
    judged = sum(1 for r in rows if r["met"] is not None)
    summary = f"{met} de {judged} metas atingidas ({when}, {platform.node()}, {os.cpu_count()} núcleos)"
    lines = table(rows)

    with open(os.path.join(args.out, "results.json"), "w") as f:
        json.dump({"when": when, "summary": summary, "rows": rows}, f, indent=1, ensure_ascii=False)
        f.write("\n")
    with open(os.path.join(args.out, "results.md"), "w") as f:
        f.write(f"# Resultados de `make bench`\n\n{summary}.\n\n{markdown(lines)}\n## Como se mede\n\n{NOTES}\n")
    with open(os.path.join(args.out, "results.svg"), "w") as f:
        f.write(chart.svg(rows, f"Quorvane Cliente · cada figura ÷ sua verdade · {when}"))
    print(plain(lines) + "\n" + summary)


if __name__ == "__main__":
    main()
