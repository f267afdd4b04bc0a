# Sourced after road_setup.sh by the roads that start from the typical
# road's disks: make_road_disks DISKETTE DISK makes a 1.44 MB diskette image
# and a 33 MiB hard-disk image (FAT16 in its first partition, at 1 MiB)
# holding what the demo machine's folders hold, and on the hard disk a
# long-name file with the bytes of notes.txt.
make_road_disks() {
    must mkfs.fat -C "$1" 1440
    must mcopy -i "$1" "$demo"/drive_a/* ::/
    must truncate -s 33M "$2"
    printf 'label: dos\nstart=2048, type=6\n' >table
    must sfdisk --no-reread --no-tell-kernel -q "$2" <table
    must mkfs.fat -F 16 --offset 2048 "$2" 32768
    must mcopy -s -i "$2@@1M" "$demo"/drive_c/* ::/
    echo "notes kept by another system" >notes.txt
    must mcopy -i "$2@@1M" notes.txt "::Long Name Notes.txt"
}
