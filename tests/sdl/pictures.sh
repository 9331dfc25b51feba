# What the smoke checks expect to see of tvscene and fxskeleton on a 1280 x 960 screen,
# which shows the 320 x 240 picture at scale 4. Sourced after scripts/lib/x11.sh.

at() { echo $(($1 * 4 + 2)) $(($2 * 4 + 2)); }  # the centre of a scaled picture pixel

# see_start FOLDER PROGRAM: the first picture, into FOLDER/start.png.
see_start() {
  if [ "$2" = tvscene ]; then
    see "$1/start.png" 30 "background|$(at 60 60)|B29933" "meter panel|$(at 300 75)|000000" \
      "television screen|$(at 12 142)|000000" "monogram H stem|$(at 260 222)|000000"
  else
    see "$1/start.png" 30 "diagonal (0,0)|$(at 0 0)|FFFFFF" "diagonal (120,120)|$(at 120 120)|FFFFFF" \
      "diagonal (239,239)|$(at 239 239)|FFFFFF" "off the diagonal|$(at 121 120)|000000" \
      "column 300|$(at 300 239)|000000"
  fi
  # The read-out's corner: white only where the picture itself is (the diagonal crosses it).
  READOUT_BEFORE=$(count_colour "$1/start.png" 240x40+0+0 FFFFFF)
  [ "$2" = tvscene ] && check "no read-out before Space" "$READOUT_BEFORE" 0
}

# see_readout FOLDER PROGRAM: after Space, the read-out's white in the corner.
see_readout() {
  see_count "white read-out pixels after Space" "$1/readout.png" 30 240x40+0+0 FFFFFF -ge $((READOUT_BEFORE + 100))
}
