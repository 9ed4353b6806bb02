#!/usr/bin/env bash
# Takes a picture of the main window: starts a virtual display, runs keldo on
# a demo database in a throwaway KELDO_ROOT, logs in with the empty login and
# password of a new installation, and writes the window as a PNG. With the
# window "funcs" it opens Cadastro → Colaboradores instead, on an employee
# given a drawn photo, and writes that window; with "folks" it opens Ajuda →
# Sobre, presses Ctrl+Shift+F2 there and writes the maze game after the
# player has gone up a few steps. "login" writes the login dialog of a new
# installation, "horas" Utilitários → Calculadora de horas with a few times on
# its tape, and "suporte" the support console (keldo suporte) after a SELECT.
# "horarios" opens Cadastro → Horários de trabalho on the demo's weekly
# schedule with an employee's history, "apuracao" Relatórios → Apuração de
# horas with the last whole month of the first demo employee calculated.
# "afd" opens Sistema → Importar AFD and imports a small AFD of the 1510
# layout written here (two punches of unknown people, one with a bad CRC);
# "legal" opens "Dados legais..." of the first employee in Colaboradores.
# "justificativas" opens Cadastro → Justificativas with a few codes, on the
# first demo employee picked through the search and given two justifications.
# "folha" opens Sistema → Exportar para a folha and "eventos" Configurações →
# Eventos da folha, with the demo's figures given event codes. "aej" opens
# Sistema → Exportar AEJ and "config" Configurações → Configurações gerais,
# with the collector's clock and the developer configured for the AEJ.
# "espelho" opens Relatórios → Espelho de ponto, picks the demo employee
# 1001, one of whose punches of the last whole month was included and
# another removed by an operator, and writes the preview of the statement.
#
#   scripts/screenshot.sh [output.png]
#                         [main|login|funcs|folks|horas|suporte|horarios|apuracao|afd|legal|
#                          justificativas|folha|eventos|aej|config|espelho]
#                         (default: build/screenshot-main.png, main)
#
# Needs a built tree (BUILD_DIR, default build) and the packages of
# scripts/install-deps.sh (Xvfb, xdotool, imagemagick).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${BUILD_DIR:-$here/build}" && pwd)
which=${2:-main}
case "$which" in main | login | funcs | folks | horas | suporte | horarios | apuracao | afd | legal | justificativas | folha | eventos | aej | config | espelho) ;; *) echo "screenshot: unknown window $which" >&2; exit 2 ;; esac
out=$(realpath -m "${1:-$build/screenshot-$which.png}")
keldo=$build/src/app/keldo
keldoctl=$build/src/cli/keldoctl
for b in "$keldo" "$keldoctl"; do
    [ -x "$b" ] || { echo "screenshot: $b is not built" >&2; exit 1; }
done
for p in Xvfb xdotool import; do
    command -v "$p" >/dev/null || { echo "screenshot: $p is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

tmp=$(mktemp -d /tmp/keldo-shot.XXXXXX)
xvfb_pid=
keldo_pid=
cleanup() {
    [ -n "$keldo_pid" ] && kill "$keldo_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

export KELDO_ROOT=$tmp/root
mkdir -p "$KELDO_ROOT/c/KELDORAN32"
cd "$KELDO_ROOT/c/KELDORAN32"
"$keldoctl" init-db --demo >/dev/null
if [ "$which" = funcs ]; then
    # A drawn portrait in the photo folder (C:\KELDORAN32\FOTOS, the default),
    # named by the employee the window opens on.
    mkdir -p FOTOS
    convert -size 480x600 gradient:'#dfe9f3'-'#9fb8cf' \
        -fill '#3b4a5a' -draw 'ellipse 240,250 95,115 0,360' \
        -fill '#3b4a5a' -draw 'ellipse 240,600 200,170 180,360' \
        -fill '#f1c9a5' -draw 'ellipse 240,245 80,100 0,360' \
        -fill '#3b4a5a' -draw 'ellipse 240,175 84,45 180,360' \
        -quality 90 FOTOS/1001.jpg
    "$keldoctl" sql "UPDATE funciona SET imagem = '1001.jpg' WHERE matricula = '1001'" >/dev/null
fi
if [ "$which" = aej ] || [ "$which" = config ]; then
    "$keldoctl" aej-config --tiporep 1 --numerorep 00004000040000404 --iddesenv 11222333000181 \
        >/dev/null
fi
if [ "$which" = eventos ]; then
    "$keldoctl" justification-code set ATEST --name "Atestado médico" --effect abono \
        --event 210 >/dev/null
    for mapping in "extra50 150" "extra70 152" "extra100 151" "noturno 160" "atraso 170" \
        "falta 180" "abono 190" "dsr_perdidos 200" "trabalhado --skip"; do
        # shellcheck disable=SC2086 # figure and code are two words
        "$keldoctl" payroll-event $mapping >/dev/null
    done
fi

if [ "$which" = afd ]; then
    # The 1510 layout carries no CRC but on the punches of some clocks, so
    # the file is written here as it stands; the demo employees 1001 and
    # 1002 have the PIS 199.00000.01-6 and 199.00000.02-4.
    afd=$KELDO_ROOT/AFD_RELOGIO_PORTARIA.txt
    {
        printf '0000000001112345678000195000000000000%-150s000040002700000120103202431032024010420240800\r\n' \
            "METALURGICA ANDRADE LTDA"
        n=0
        for day in 04 05; do
            for t in 0758 1201 1302 1709; do
                for pis in 019900000016 019900000024; do
                    n=$((n + 1))
                    printf '%09d3%s032024%s%s\r\n' "$n" "$day" "$t" "$pis"
                done
            done
        done
        printf '%09d3060320240800012345678919\r\n' $((n + 1))
        printf '%09d30603202408010199000000160000\r\n' $((n + 2))
        printf '999999999000000000%09d0000000000000000009\r\n' $((n + 2))
    } >"$afd"
fi
if [ "$which" = justificativas ]; then
    first=$("$keldoctl" sql "SELECT MIN(matricula) FROM funciona" --rows | tail -n 1 | tr -d " \r")
    "$keldoctl" justification-code set ATEST --name "Atestado médico" --effect abono --event 040 >/dev/null
    "$keldoctl" justification-code set FERIAS --name "Férias" --effect abono --event 060 >/dev/null
    "$keldoctl" justification-code set DECL --name "Declaração de comparecimento" --effect abono \
        --loses-dsr yes --event 041 >/dev/null
    "$keldoctl" justification-code set FNJ --name "Falta não justificada" --effect falta --event 050 >/dev/null
    "$keldoctl" justification-code set FOLGA --name "Folga compensada" --effect abono \
        --hour-bank yes >/dev/null
    month=$(date +%m/%Y)
    "$keldoctl" justify --employee "$first" --code ATEST --from "03/$month" --to "04/$month" \
        --reason "Atestado médico, CID J11" --operator "" >/dev/null
    "$keldoctl" justify --employee "$first" --code DECL --from "10/$month" --span 08:00-10:30 \
        --reason "Consulta odontológica" --operator "" >/dev/null
fi
if [ "$which" = espelho ]; then
    # Two corrections on the first day of the last whole month with four
    # punches: the noon exit typed again five minutes later, then an
    # evening exit added, each with its reason.
    first=$(date -d "$(date +%Y-%m-01) -1 month" +%d/%m/%Y)
    last=$(date -d "$(date +%Y-%m-01) -1 day" +%d/%m/%Y)
    line=$("$keldoctl" punches --employee 1001 --from "$first" --to "$last" |
        awk 'NF == 6 { print; exit }')
    if [ -n "$line" ]; then
        read -r shown _ in1 out1 in2 out2 <<<"$line"
        for cells in "$in1 12:05 $in2 $out2|Saída para o almoço registrada em duplicidade" \
            "$in1 12:05 $in2 $out2 18:30|Hora extra autorizada pela gerência"; do
            "$keldoctl" punches --employee 1001 --from "$shown" --to "$shown" --set "$shown" \
                "${cells%%|*}" --reason "${cells#*|}" --operator "" >/dev/null 2>&1
        done
    fi
fi

# A free display number: the first without a lock file.
n=90
while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$n"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

args=()
[ "$which" = suporte ] && args=(suporte)
"$keldo" "${args[@]}" >"$tmp/keldo.log" 2>&1 &
keldo_pid=$!

# Waits for a window of that title and prints its id.
window() {
    local id
    for _ in $(seq 150); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
        if [ -n "$id" ]; then echo "$id"; return 0; fi
        kill -0 "$keldo_pid" 2>/dev/null || { cat "$tmp/keldo.log" >&2; return 1; }
        sleep 0.1
    done
    echo "screenshot: no window \"$1\"" >&2
    return 1
}

if [ "$which" = suporte ]; then
    console=$(window "Suporte Corvaldi")
    xdotool windowfocus --sync "$console"
    sleep 0.3
    xdotool type --delay 5 "select matricula, nome, cidade, uf from funciona where empresa = 1 order by nome"
    # "Executar" is clicked (Tab is typed into the text): the second button
    # from the right of the bottom row. "Pronto!" is answered with Enter.
    eval "$(xdotool getwindowgeometry --shell "$console")"
    xdotool mousemove --window "$console" $((WIDTH - 137)) $((HEIGHT - 22)) click 1
    sleep 0.5
    xdotool key Return
    sleep 0.8
    import -window "$console" "$out"
    echo "screenshot: $out"
    exit 0
fi

login=$(window Login)
if [ "$which" = login ]; then
    sleep 0.8
    import -window "$login" "$out"
    echo "screenshot: $out"
    exit 0
fi
xdotool windowfocus --sync "$login"
# Enter in the login field goes to the password, Enter there presses OK.
xdotool key Return
xdotool key Return
main=$(window Cronalto)
sleep 1 # let it paint
shot=$main
if [ "$which" = funcs ]; then
    xdotool windowfocus --sync "$main"
    # Alt+C opens "&Cadastro" on its first entry; the second is Colaboradores.
    xdotool key alt+c
    sleep 0.3
    xdotool key Down Return
    shot=$(window Colaboradores)
    sleep 1
fi
if [ "$which" = afd ]; then
    xdotool windowfocus --sync "$main"
    # Alt+S opens "&Sistema"; Importar AFD is its fourth entry.
    xdotool key alt+s
    sleep 0.3
    xdotool key Down Down Down Return
    shot=$(window "Importar AFD")
    xdotool windowfocus --sync "$shot"
    xdotool key Return # "&Importar..." is the default button
    sleep 1
    xdotool type --delay 5 "$afd"
    xdotool key Return
    sleep 1.5
fi
if [ "$which" = legal ]; then
    xdotool windowfocus --sync "$main"
    xdotool key alt+c
    sleep 0.3
    xdotool key Down Return
    funcs=$(window Colaboradores)
    sleep 0.5
    # "Dados legais..." lies under "&Coletar Digital" in the photo column.
    eval "$(xdotool getwindowgeometry --shell "$funcs")"
    xdotool mousemove --window "$funcs" "${LEGAL_X:-$((WIDTH - 330))}" "${LEGAL_Y:-261}" click 1
    shot=$(window "Dados legais")
    sleep 0.8
fi
if [ "$which" = folks ]; then
    xdotool windowfocus --sync "$main"
    # Alt+A opens "&Ajuda" on its first entry, Sobre.
    xdotool key alt+a
    sleep 0.3
    xdotool key Return
    about=$(window Sobre)
    xdotool windowfocus --sync "$about"
    xdotool key ctrl+shift+F2
    shot=$(window "Corvaldi Sistemas Inteligentes")
    xdotool windowfocus --sync "$shot"
    xdotool key Up
    sleep 1.2
fi
if [ "$which" = horas ]; then
    xdotool windowfocus --sync "$main"
    # Alt+S opens "&Sistema"; three menus to the right is Utilitários, whose
    # second entry is the hour calculator.
    xdotool key alt+s
    sleep 0.3
    xdotool key Right Right Right
    sleep 0.3
    xdotool key Down Return
    shot=$(window "Calculadora de horas")
    xdotool windowfocus --sync "$shot"
    for entry in "08:00 Return" "04:30 Return" "00:45 minus" "01:10 Return"; do
        xdotool type --delay 20 "${entry% *}"
        xdotool key "${entry#* }"
    done
    sleep 0.5
fi
if [ "$which" = horarios ]; then
    xdotool windowfocus --sync "$main"
    # Alt+C opens "&Cadastro" on Empresas; Horários de trabalho is the eighth.
    xdotool key alt+c
    sleep 0.3
    xdotool key Down Down Down Down Down Down Down Return
    shot=$(window "Horários de trabalho")
    xdotool windowfocus --sync "$shot"
    sleep 0.3
    # The list opens on its first code (12X36); Down shows ADM.
    xdotool key Down
    # Alt+C goes to the employee, Tab to its "..." button.
    xdotool key alt+c Tab space
    search=$(window Colaboradores)
    xdotool windowfocus --sync "$search"
    xdotool type --delay 20 "Ana"
    xdotool key Return
    sleep 0.8
fi
if [ "$which" = apuracao ]; then
    xdotool windowfocus --sync "$main"
    # Alt+R opens "&Relatórios" on Colaboradores; Apuração de horas is the fifth.
    xdotool key alt+r
    sleep 0.3
    xdotool key Down Down Down Down Return
    shot=$(window "Apuração de horas")
    xdotool windowfocus --sync "$shot"
    sleep 0.3
    # The focus starts on the employee: Tab reaches its "..." button.
    xdotool key Tab space
    search=$(window Colaboradores)
    xdotool windowfocus --sync "$search"
    xdotool type --delay 20 "Ana"
    xdotool key Return
    sleep 0.5
    # The last whole month: the demo punches cover the two months to today.
    first=$(date -d "$(date +%Y-%m-01) -1 month" +%d%m%Y)
    last=$(date -d "$(date +%Y-%m-01) -1 day" +%d%m%Y)
    xdotool windowfocus --sync "$shot"
    xdotool key Tab
    xdotool type --delay 20 "$first"
    xdotool key Tab
    xdotool type --delay 20 "$last"
    # Enter presses the default button, "&Apurar".
    xdotool key Return
    sleep 1
fi
if [ "$which" = espelho ]; then
    xdotool windowfocus --sync "$main"
    # Alt+R opens "&Relatórios" on Colaboradores; Espelho de ponto is the sixth.
    xdotool key alt+r
    sleep 0.3
    xdotool key Down Down Down Down Down Return
    form=$(window "Espelho de ponto")
    xdotool windowfocus --sync "$form"
    sleep 0.3
    # The focus starts on the employee: Tab reaches its "..." button.
    xdotool key Tab space
    search=$(window Colaboradores)
    xdotool windowfocus --sync "$search"
    xdotool type --delay 20 "Ana Sim"
    xdotool key Return
    sleep 0.5
    # The period is the last whole month already; Enter presses "&Visualizar".
    xdotool windowfocus --sync "$form"
    xdotool key Return
    # The preview carries the same caption as the window: the other one.
    shot=
    for _ in $(seq 150); do
        shot=$(xdotool search --onlyvisible --name "^Espelho de ponto\$" 2>/dev/null |
            grep -vx "$form" | head -n 1 || true)
        [ -n "$shot" ] && break
        sleep 0.1
    done
    [ -n "$shot" ] || { echo "screenshot: no preview of the statement" >&2; exit 1; }
    sleep 1.5
fi
if [ "$which" = folha ]; then
    xdotool windowfocus --sync "$main"
    # Alt+S opens "&Sistema" on "Exportar pontos"; the next entry is the
    # payroll file.
    xdotool key alt+s
    sleep 0.3
    xdotool key Down Return
    shot=$(window "Exportação para a folha")
    sleep 1
fi
if [ "$which" = aej ]; then
    xdotool windowfocus --sync "$main"
    # Alt+S opens "&Sistema" on "Exportar pontos"; the working-day file comes
    # after the payroll file.
    xdotool key alt+s
    sleep 0.3
    xdotool key Down Down Return
    shot=$(window "Exportar AEJ - Arquivo Eletrônico de Jornada")
    sleep 1
fi
if [ "$which" = config ]; then
    xdotool windowfocus --sync "$main"
    # Alt+O opens "C&onfigurações" on the output format; the general settings
    # come after the payroll events.
    xdotool key alt+o
    sleep 0.3
    xdotool key Down Down Return
    shot=$(window "Configurações do módulo coletor de dados")
    sleep 1
fi
if [ "$which" = eventos ]; then
    xdotool windowfocus --sync "$main"
    # Alt+O opens "C&onfigurações" on the output format; the next entry is
    # the payroll events.
    xdotool key alt+o
    sleep 0.3
    xdotool key Down Return
    shot=$(window "Eventos da folha")
    sleep 1
fi
if [ "$which" = justificativas ]; then
    xdotool windowfocus --sync "$main"
    # Alt+C opens "&Cadastro" on its first entry; Up wraps to the last one.
    xdotool key alt+c
    sleep 0.3
    xdotool key Up Return
    shot=$(window Justificativas)
    xdotool windowfocus --sync "$shot"
    # Alt+O presses "..."; the search opens on the first employee.
    xdotool key alt+o
    search=$(window Colaboradores)
    xdotool windowfocus --sync "$search"
    sleep 0.5
    xdotool key Return
    # The search's place on the window is painted again once it is gone.
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name "^Colaboradores\$" >/dev/null 2>&1 || break
        sleep 0.1
    done
    xdotool windowfocus --sync "$shot"
    sleep 1.5
fi
import -window "$shot" "$out"
echo "screenshot: $out"
