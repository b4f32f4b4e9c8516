# Sourced by the benchmarks that run the real program on long projects.

# make_project N STEP FILE: N frames of the default pose whose arms swing by STEP degrees from frame
# to frame (within +-20) and whose legs swing half as far the other way; offsets and the anchors
# of the lower limbs follow from angle and length as the editor computes them.
make_project() {
    awk -v frames="$1" -v step="$2" 'BEGIN {
        split("190 185 170 175 175 178 185 182 180 0 0", angle, " ")
        split("70 65 70 65 75 70 75 70 130 130 65", len, " ")
        split("70 65 70 65 75 70 75 70 0 0 0", maxlen, " ")
        split("200 0 200 0 200 0 200 0 200 200 200", ax, " ")
        split("90 0 90 0 220 0 220 0 90 220 90", ay, " ")
        pi = atan2(0, -1)
        for (f = 0; f < frames; f++) {
            swing = (f * step) % 40 - 20
            printf "[Image%d]\r\n", f
            for (i = 1; i <= 11; i++) {
                a = angle[i]
                if (i <= 4) a += swing
                else if (i <= 8) a -= int(swing / 2)
                x = len[i] * sin(a * pi / 180); y = -len[i] * cos(a * pi / 180)
                tx[i] = ax[i]; ty[i] = ay[i]
                if (i == 2 || i == 4 || i == 6 || i == 8) { tx[i] = tipx[i - 1]; ty[i] = tipy[i - 1] }
                tipx[i] = int(tx[i] + x + (x < 0 ? -0.5 : 0.5)); tipy[i] = int(ty[i] + y + (y < 0 ? -0.5 : 0.5))
                printf "L\344nge%d = %d\r\nMaxL\344nge%d = %d\r\nWinkel%d = %d\r\n", i - 1, len[i], i - 1, maxlen[i], i - 1, a
                printf "X%d = %d\r\nY%d = %d\r\n", i - 1, int(x + (x < 0 ? -0.5 : 0.5)), i - 1, int(y + (y < 0 ? -0.5 : 0.5))
                printf "X_Fest%d = %d\r\nY_Fest%d = %d\r\n", i - 1, tx[i], i - 1, ty[i]
            }
        }
    }' >"$3"
}
