# Sourced by the scripts that build libraries from Debian's own source packages. The sources come
# through an apt configuration of our own below $cache/apt, made from the system's enabled "deb"
# entries, so nothing about the machine's apt setup changes; fetched packages stay in $cache/src.
#
#   debian_sources_init      sets up (or refreshes, once a day) the source lists
#   fetch_source NAME        fetches the newest served version of NAME and prints the version
#   unpack_source NAME VER   unpacks it (with Debian's patches) into ./src and enters it

# The system's enabled "deb" entries turned into "deb-src" ones, in the form each came in: a
# deb822 stanza keeps its other fields (an inline Signed-By key block included).
one_line_entries() {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        sed -nE 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$file"
    done
}
deb822_entries() {
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk '
            function flush() {
                if (lines != "" && binary && !disabled) print lines "\n"
                lines = ""; binary = 0; disabled = 0
            }
            /^#/ { next }
            /^[[:space:]]*$/ { flush(); next }
            tolower($1) == "types:" {
                for (i = 2; i <= NF; i++) if ($i == "deb") binary = 1
                lines = lines "Types: deb-src\n"
                next
            }
            tolower($1) == "enabled:" { if (tolower($2) == "no") disabled = 1; next }
            { lines = lines $0 "\n" }
            END { flush() }
        ' "$file"
    done
}

debian_sources_init() {
    apt_dir=$cache/apt
    apt_options=(
        -o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=$apt_dir/sources.d"
        -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
        -o "APT::Sandbox::User=root"
    )
    mkdir -p "$apt_dir"/{lists/partial,cache/archives/partial,sources.d} "$cache/src"
    one_line_entries >"$apt_dir/sources.list.new"
    deb822_entries >"$apt_dir/sources.d/system.sources.new"
    if ! cmp -s "$apt_dir/sources.list.new" "$apt_dir/sources.list" ||
        ! cmp -s "$apt_dir/sources.d/system.sources.new" "$apt_dir/sources.d/system.sources" ||
        [ -z "$(find "$apt_dir/lists" -maxdepth 1 -name '*Sources*' -mmin -1440 -print -quit)" ]; then
        mv "$apt_dir/sources.list.new" "$apt_dir/sources.list"
        mv "$apt_dir/sources.d/system.sources.new" "$apt_dir/sources.d/system.sources"
        apt-get "${apt_options[@]}" update -qq >&2
    fi
    rm -f "$apt_dir/sources.list.new" "$apt_dir/sources.d/system.sources.new"
}

# Fetches the newest version of a source package that the registry really serves (an index
# can name a version whose files have not reached the mirror yet) and prints that version.
# Downloads are kept, so a later run asks the registry only about newer versions.
fetch_source() {
    local name=$1 version store
    for version in $(apt-cache "${apt_options[@]}" showsrc --only-source "$name" 2>/dev/null |
        sed -n 's/^Version: //p' | sort -u | sort_versions_newest_first); do
        store=$cache/src/${name}_$version
        if [ ! -f "$store/.complete" ]; then
            rm -rf "$store" && mkdir -p "$store"
            if ! (cd "$store" && apt-get "${apt_options[@]}" source --download-only -qq \
                "$name=$version" >&2 2>/dev/null); then
                rm -rf "$store"
                continue
            fi
            touch "$store/.complete"
        fi
        echo "$version"
        return
    done
    echo "No source of $name could be fetched" >&2
    return 1
}

sort_versions_newest_first() {
    local versions=() v i j
    mapfile -t versions
    for ((i = 0; i < ${#versions[@]}; i++)); do
        for ((j = i + 1; j < ${#versions[@]}; j++)); do
            if dpkg --compare-versions "${versions[j]}" gt "${versions[i]}"; then
                v=${versions[i]} && versions[i]=${versions[j]} && versions[j]=$v
            fi
        done
    done
    printf '%s\n' "${versions[@]}"
}

# Unpacks a fetched source package (with Debian's patches) and enters it.
unpack_source() {
    dpkg-source --no-check -x "$cache/src/${1}_$2"/*.dsc src >&2
    cd src
}
