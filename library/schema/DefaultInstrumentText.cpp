#include "library/schema/DefaultInstrumentText.h"

// Family; wide group; instrument name; short name; abbreviations (separated by "," or ".").
// The order of the lines fixes the family and name sort numbers.
const char* const defaultInstrumentText = R"INSTRUMENTS(Basics; Mixes; Mixes; Mix; mix, ix1, mic
    Basics; Backings; Backing; Backing; bac, ac1
    Basics; Intro; Intro; Intro; itr
    Basics; Intro & Outro; Intro & Outro; Intro-Outro; ino, int
    Basics; Outro; Outro; Outro; out
    Basics; Variation; Variation; Variation; var
    Basics; Vinyl Cut; Vinyl Cut; Vinyl Cut; cut
    Bass; Bass; Acoustic Bass; A-Bass; bsa
    Bass; Bass; Acoustic Bass Solo; A-Bass; abs
    Bass; Bass; Electric Bass; E-Bass; bse, bsl, bgt
    Bass; Bass; Electric Bass Distorted; Dist-Bass; bsd
    Bass; Bass; Electric Bass Solo; E-Bass; ebs
    Bass; Bass; Sub Bass; Sub Bass; sub, bsu, se1
    Bass; Bass; Sub Bass Solo; Sub Bass; sus
    Bass; Bass; Synth Bass; Synth Bass; bss
    Bass; Bass; Synth Bass Solo; Synth Bass; sbs
    Brass & Winds; Hits; Brass Hits; Brass Hits; brs
    Brass & Winds; Hits; Brass Hits Solo; Brass Hits; bhs
    Brass & Winds; Woodwind; Clarinet; Clarinet; cln, cla, clr
    Brass & Winds; Woodwind; Clarinet Solo; Clarinet; cls
    Brass & Winds; Woodwind; English Horn; English Horn; enh
    Brass & Winds; Woodwind; English Horn Solo; English Horn; ehs
    Brass & Winds; Brass; Ethnic Brass; Ethnic Brass; crt, cnt, brd, mid, kyb, shp, zrn, spr, mld
    Brass & Winds; Brass; Ethnic Brass Solo; Ethnic Brass; ets
    Brass & Winds; Woodwind; Ethnic Flute; Ethnic Flute; ddk, sol, nej, sak, dig, xap, tru, dud, sop, nay, sar, sha
    Brass & Winds; Woodwind; Ethnic Flute Solo; Ethnic Flute; efs
    Brass & Winds; Brass; Flugelhorn Solo; Flugelhorn; fgs, flh
    Brass & Winds; Woodwind; Flute; Flute; flt, flu
    Brass & Winds; Woodwind; Flute Solo; Flute; fls
    Brass & Winds; Brass; French Horn; French Horn; frh
    Brass & Winds; Brass; French Horn Solo; French Horn; fhs
    Brass & Winds; Woodwind; Harmonica; Harmonica; hrm
    Brass & Winds; Woodwind; Harmonica Solo; Harmonica; hms
    Brass & Winds; Brass; Horn; Horn; hrn
    Brass & Winds; Brass; Horn Solo; Horn; hos
    Brass & Winds; Woodwind; Oboe; Oboe; obo, obe
    Brass & Winds; Woodwind; Oboe Solo; Oboe; obs
    Brass & Winds; Brass; Piccolo Trumpet; Picc-Trumpet; ptr
    Brass & Winds; Brass; Piccolo Trumpet Solo; Picc-Trumpet; pts
    Brass & Winds; Brass; Saxophone; Saxophone; sax, Sax, sa
    Brass & Winds; Brass; Saxophone Solo; Saxophone; sxs
    Brass & Winds; Brass; Trombone; Trombone; trb
    Brass & Winds; Brass; Trombone Solo; Trombone; trs
    Brass & Winds; Brass; Trumpet; Trumpet; trp, tnr, trm
    Brass & Winds; Brass; Trumpet Solo; Trumpet; tps
    Brass & Winds; Brass; Tuba; Tuba; tub
    Brass & Winds; Brass; Tuba Solo; Tuba; tus
    Drums; Drum Loop; Drumsolo Mix; Drum; drs
    Drums; Bassdrums; Bassdrum Solo; Bassdrum; bas
    Drums; Overheads; Overhead Solo; Overhead; ovs
    Drums; Toms; Tom Solo; Tom; tos
    Drums; Snares; Snare Drum Solo; Snare; sds
    Drums; HiHats; Hihat Solo; Hihat; hhs
    Drums; Cymbals; Ride Solo; Ride; ris
    Drums; Cymbals; Crash Solo; Crash; css
    Drums; Bassdrums; Bassdrum Acoustic; A-Bassdrum; bda
    Drums; Bassdrums; Bassdrum Electronic; E-Bassdrum; bde, bdl, bdr, e13
    Drums; Bassdrums; Bassdrum Orchestra; OrchBassdrum; bdo
    Drums; Bassdrums; Bassdrum Sub; Sub-Bassdrum; bds
    Drums; Break; Break; Break; brk, dms
    Drums; Snares; Claps; Clap; clp, cpl, hcm
    Drums; Cymbals; Cymbal Crash; Crash; crs, crc
    Drums; Cymbals; Cymbal Ride; Ride; rid, rcm
    Drums; Cymbals; Cymbal Splash; Splash; spl
    Drums; Cymbals; Cymbals; Cymbal; cym, cyl
    Drums; Drum Loop; Drum Fill; Drum Fill; fil, bdm, com
    Drums; Drum Loop; Drum Loop; Drum Loop; drm, drl, mxl
    Drums; SFX; Drum SFX; Drum SFX; dfx
    Drums; HiHats; HiHat; HiHat; hht, hhm, hhp, hhh, hhl, fhh
    Drums; HiHats; HiHat Closed; HiHat Closed; chh, hhc, fh
    Drums; HiHats; HiHat Open; HiHat Open; hho, ohh
    Drums; HiHats; HiHat FX; HiHat FX; hfx
    Drums; Overheads; Overhead; Overhead; ovh, Ovh, 0vh
    Drums; Snares; Rimshot; Rimshot; rim, stk
    Drums; Room; Room; Room; rom
    Drums; Snares; Snap; Snap; snp, sfs
    Drums; Snares; Snare Acoustic; A-Snare; sda
    Drums; Snares; Snare Top; Snare Top; sdt
    Drums; Snares; Snare Brush; Brush Snare; sbr
    Drums; Snares; Snare Bottom; Snare Bottom; sdb
    Drums; Snares; Snare Electronic; E-Snare; sde, sdl, sdm, de0, snr, sne
    Drums; Snares; Snare FX; Snare FX; sdx
    Drums; Snares; Snare Roll; Snare Roll; sdr
    Drums; Snares; Snare Trigger; Trigger Snare; stg, trg
    Drums; Toms; Tom; Tom; tom, ttl, tmr, tth, ttm, ttt
    FX; SFX; Accent; Accent; acc
    FX; SFX; Ambience; Ambience; amb, atm, pas
    FX; SFX; Atonal Noise; Noise; nse
    FX; SFX; Beds; Beds; bed
    FX; SFX; Crackles; Crackles; crk, vyl
    FX; SFX; Electronic FX; Electronic FX; sfx, fxl, sig, lfo, fxl, fed, fxs, sx1, fsx, efx, sf0, -tr, fx1
    FX; SFX; Natural FX; Natural FX; nfx, cnc
    FX; SFX; Reversed; Reversed; rev
    FX; SFX; Reverb; Reverb; rvb
    FX; SFX; Zaps; Zaps; zap
    FX; SFX; Impacts; Impacts; imp
    FX; SFX; Lifter; Lifter; lft, swp
    FX; SFX; Room Simulation; RM-Simulation; rss
    FX; SFX; Clicks; Clicks; cks, ckl
    Keys; Acoustic Keys; Accordeon; Accordeon; acd, aco, acr
    Keys; Acoustic Keys; Accordeon solo; Accordeon; acs
    Keys; Electronic Keys; Arpeggio; Arpeggio; arp
    Keys; Electronic Keys; Arpeggio Solo; Arpeggio; ars
    Keys; Acoustic Keys; Clavinet; Clavinet; clv
    Keys; Acoustic Keys; Clavinet Solo; Clavinet; cns
    Keys; Acoustic Keys; Harpsichord; Harpsichord; hrs, cmp
    Keys; Acoustic Keys; Harpsichord Solo; Harpsichord; hcs
    Keys; Instrument Mix; Instrumental Mix; InstrumentMix; ism, c08, ger
    Keys; Electronic Keys; Mellotron; Mellotron; mel
    Keys; Electronic Keys; Mellotron Solo; Mellotron; mls
    Keys; Acoustic Keys; Organ; Organ; org
    Keys; Acoustic Keys; Organ Solo; Organ; ors
    Keys; Electronic Keys; Pad Sounds; Pad; pad, Pad
    Keys; Electronic Keys; Pad Sounds Solo; Pad; pds
    Keys; Acoustic Keys; Piano Acoustic; A-Piano; pna
    Keys; Acoustic Keys; Piano Acoustic Solo; A-Piano; aps
    Keys; Acoustic Keys; Piano Electric; E-Piano; pne, pno
    Keys; Acoustic Keys; Piano Electric Solo; E-Piano; eps
    Keys; Electronic Keys; Pulsating Sounds; Pulse; pls
    Keys; Electronic Keys; Pulsating Sounds Solo; Pulse; pus
    Keys; Acoustic Keys; Rhodes; Rhodes; rho, rds
    Keys; Acoustic Keys; Rhodes Solo; Rhodes; rhs
    Keys; Acoustic Keys; Spinet; Spinet; spt
    Keys; Acoustic Keys; Spinet Solo; Spinet; sps
    Keys; Electronic Keys; Synthesizer; Synth; syn, cro, etn, yn1, saw, 4sy
    Keys; Electronic Keys; Synthesizer FX; Synth FX; syf
    Keys; Electronic Keys; Synthesizer Solo; Synth; sys
    Keys; Acoustic Keys; Wurlitzer; Wurlitzer; wur, wrl
    Keys; Acoustic Keys; Wurlitzer Solo; Wurlitzer; wus
    Keys; Electronic Keys; Lead Synth; Lead; led
    Keys; Electronic Keys; Lead Synth Solo; Lead; les
    Keys; Keys; Keys; Keys; key
    Percussion; Percussion; Bongo; Bongo; bng
    Percussion; Percussion; Bongo Solo; Bongo; bns
    Percussion; Percussion; Cabassa; Cabassa; cab
    Percussion; Percussion; Castanets; Castanets; cst
    Percussion; Percussion; Castanets Solo; Castanets; cts
    Percussion; Percussion; Cajon; Cajon; caj
    Percussion; Percussion; Cajon Solo; Cajon; cjs
    Percussion; Percussion; Claves; Claves; cvs
    Percussion; Percussion; Claves Solo; Claves; ccs
    Percussion; Percussion; Conga; Conga; cng
    Percussion; Percussion; Conga Solo; Conga; cgs
    Percussion; Metallic-Perc; Cowbell; Cowbell; cow, cob
    Percussion; Metallic-Perc; Cowbell Solo; Cowbell; cws
    Percussion; Percussion; Caixa; Caixa; cxa
    Percussion; Percussion; Djambe; Djambe; dje
    Percussion; Percussion; Djambe Solo; Djambe; djs
    Percussion; Percussion; Gran Casse; Gran Casse; gca
    Percussion; Percussion; Gran Casse Solo; Gran Casse; gcs
    Percussion; Percussion; Guiro; Guiro; gui
    Percussion; Percussion; Guiro Solo; Guira; gus
    Percussion; Percussion; Mouth Percussion; Mouth-Perc; mpc
    Percussion; Percussion; Mouth Percussion Solo; Mouth-Perc; mps
    Percussion; Percussion; Percussion; Percussion; prc, prm, plc, plk, clk, crn, wop, mrs, stp, prl, per, btl, pcl, pec, pr1
    Percussion; Percussion; Percussion Solo; Solo-Perc; prs
    Percussion; E-Percussion; Percussion Electronic; E-Percussion; pce
    Percussion; E-Percussion; Percussion Electronic Solo; E-Percussion; pes
    Percussion; Percussion; Daf; Daf; daf
    Percussion; Percussion; Daf Solo; Daf; das
    Percussion; Percussion; Darbuka; Darbuka; dar, drb, png
    Percussion; Percussion; Darbuka Solo; Darbuka; dks
    Percussion; Percussion; Frame Drum; Frame Drum; frd
    Percussion; Percussion; Frame Drum Solo; Frame Drum; frs
    Percussion; Percussion; Ghatam; Ghatam; gha
    Percussion; Percussion; Ghatam Solo; Ghatam; ghs
    Percussion; Percussion; Riq; Riq; riq, giq
    Percussion; Percussion; Riq Solo; Riq; rqs
    Percussion; Percussion; Surdo; Surdo; sur
    Percussion; Percussion; Surdo Solo; Surdo; srs
    Percussion; Percussion; Surdo Low; Surdo Low; srl
    Percussion; Percussion; Surdo Mid; Surdo Mid; srm
    Percussion; Percussion; Surdo High; Surdo High; srh
    Percussion; Percussion; Udu; Udu; udu
    Percussion; Percussion; Udu Solo; Udu; uds
    Percussion; Metallic-Perc; Flexton; Flexton; flx
    Percussion; Metallic-Perc; Flexton Solo; Flexton; fts
    Percussion; Percussion; Guica; Guica; guc
    Percussion; Percussion; Guica Solo; Guica; gis
    Percussion; Percussion; Kokiriko; Kokiriko; kok
    Percussion; Percussion; Kokiriko Solo; Kokiriko; kos
    Percussion; Percussion; Neon Tube; Neon Tube; net
    Percussion; Percussion; Neon Tube Solo; Neon Tube; nes
    Percussion; Percussion; Oceandrum; Oceandrum; oce
    Percussion; Percussion; Oceandrum Solo; Oceandrum; ocs
    Percussion; Percussion; Plastic Tube; Plastic Tube; plt
    Percussion; Percussion; Plastic Tube Solo; Plastic Tube; pss
    Percussion; Metallic-Perc; Roar Metal; Roar Metal; rme
    Percussion; Metallic-Perc; Roar Metal Solo; Roar Metal; rms
    Percussion; Percussion; Roar Wood; Roar Wood; rwo
    Percussion; Percussion; Roar Wood Solo; Roar Wood; rws
    Percussion; Percussion; Shell Wood; Shell Wood; shw
    Percussion; Percussion; Shell Wood Solo; Shell Wood; sws
    Percussion; Percussion; Signal Horns; Signal Horns; sih
    Percussion; Percussion; Signal Horns Solo; Signal Horns; shs
    Percussion; Percussion; Talking Drum; Talking Drum; tad
    Percussion; Percussion; Talking Drum Solo; Talking Drum; tds
    Percussion; Percussion; Thunder Tube; Thunder Tube; tht
    Percussion; Percussion; Thunder Tube Solo; Thunder Tube; tts
    Percussion; Percussion; Twirling Pipe; Twirling Pipe; twp
    Percussion; Percussion; Twirling Pipe Solo; Twirling Pipe; tws
    Percussion; Percussion; Woodpecker; Woodpecker; wdp
    Percussion; Percussion; Woodpecker Solo; Woodpecker; wds
    Percussion; Percussion; Repinique; Repinique; rpq
    Percussion; Percussion; Repinique Solo; Repinique; res
    Percussion; Percussion; Timba; Timba; tba
    Percussion; Percussion; Tamborim; Tamborim; tbm
    Percussion; Percussion; Tambora; Tambora; tbr
    Percussion; Percussion; Tambora Solo; Tambora; tas
    Percussion; Percussion; Tombak; Tombak; tbk
    Percussion; Percussion; Tombak Solo; Tombak; tks
    Percussion; Percussion; Percussion Mix; Mix Perc; pcm
    Percussion; Percussion; Percussion Mix Solo; Mix Perc; pms
    Percussion; Percussion; Percussion World; World Perc; pcw
    Percussion; Percussion; Percussion World Solo; World Perc; pws
    Percussion; E-Percussion; Scratch; Scratch; scr
    Percussion; E-Percussion; Scratch Solo; Scratch; scs
    Percussion; Percussion; Shaker; Shaker; shk, skl
    Percussion; Percussion; Shaker Solo; Shaker; sas
    Percussion; Percussion; Snaper; Snaper; cas
    Percussion; Percussion; Snaper Solo; Snaper; sns
    Percussion; Percussion; Tamborin; Tamborin; tmb, tam
    Percussion; Percussion; Tamborin Solo; Tamborin; tms
    Percussion; Metallic-Perc; Windchimes; Windchimes; wdc, whc
    Percussion; Metallic-Perc; Windchimes Solo; Windchimes; wis
    Percussion Tonal; Metallic-Perc; Agogo; Agogo; agg
    Percussion Tonal; Metallic-Perc; Agogo Solo; Agogo; ags
    Percussion Tonal; Metallic-Perc; Bell; Bell; bel, bll
    Percussion Tonal; Metallic-Perc; Bell Solo; Bell; bls
    Percussion Tonal; Percussion; Bottle; Bottle; bot
    Percussion Tonal; Tonal-Perc; Glockenspiel; Glockenspiel; glk
    Percussion Tonal; Tonal-Perc; Glockenspiel Solo; Glockenspiel; gls
    Percussion Tonal; Metallic-Perc; Gong; Gong; gng
    Percussion Tonal; Metallic-Perc; Gong Solo; Gong; gns
    Percussion Tonal; Hits; Hit; Hit; hit
    Percussion Tonal; Hits; Hit Solo; Hit; his
    Percussion Tonal; Tonal-Perc; Mallet; Mallet; mlt, wir
    Percussion Tonal; Tonal-Perc; Mallet Solo; Mallet; mas
    Percussion Tonal; Tonal-Perc; Marimba; Marimba; mrb, mar
    Percussion Tonal; Tonal-Perc; Marimba Solo; Marimba; mbs
    Percussion Tonal; Metallic-Perc; Orchestral Bells; Orch-Bells; obl
    Percussion Tonal; Metallic-Perc; Orchestral Bells Solo; Orch-Bells; oes
    Percussion Tonal; Hits; Stab; Stab; stb
    Percussion Tonal; Hits; Stab Solo; Stab; sts
    Percussion Tonal; Percussion; Tabla; Tabla; tab
    Percussion Tonal; Percussion; Tabla Solo; Tabla; tls
    Percussion Tonal; Percussion; Timbales; Timbales; tbs
    Percussion Tonal; Percussion; Timbales Solo; Timbales; tis
    Percussion Tonal; Percussion; Timpani; Timpani; tim, tmp
    Percussion Tonal; Percussion; Timpani Solo; Timpani; tns
    Percussion Tonal; Metallic-Perc; Triangel; Triangel; tri
    Percussion Tonal; Metallic-Perc; Triangel Solo; Triangel; tgs
    Percussion Tonal; Percussion; Whistle; Whistle; wsl, whi
    Percussion Tonal; Percussion; Whistle Solo; Whistle; wss
    Percussion Tonal; Metallic-Perc; Tubular Bells; Tubular Bells; tbl
    Percussion Tonal; Metallic-Perc; Tubular Bells Solo; Tubular Bells; tss
    Percussion Tonal; Tonal-Perc; Vibraphon; Vibraphon; vib
    Percussion Tonal; Tonal-Perc; Vibraphon Solo; Vibraphon; vbs
    Percussion Tonal; Tonal-Perc; Xylophon; Xylophon; xyl, xlo
    Percussion Tonal; Tonal-Perc; Kalimba; Kalimba; klm
    Percussion Tonal; Tonal-Perc; Xylophon Solo; Xylophon; xys
    Percussion Tonal; Tonal-Perc; Steel Pan; Steel Pan; slp
    Percussion Tonal; Tonal-Perc; Hang; Hang; hng
    String Instruments; Guitars; Banjo; Banjo; bjo, bnj
    String Instruments; Guitars; Banjo Solo; Banjo; bjs
    String Instruments; Strings; Cello; Cello; cel
    String Instruments; Strings; Cello Solo; Cello; ces
    String Instruments; Ethnic Strings; Ethnic Strings; EthnicStrings; sit, eth, tar, kan, oud, buz, ntr, tnb, snt, knn, saz, dlc, tum, dmr, dul, mnd, brb, kmn, mid
    String Instruments; Ethnic Strings; Ethnic Strings Solo; EthnicStrings; ess
    String Instruments; Guitars; Guitar Acoustic; A-Guitar; gta, git, ga0, gtg, get
    String Instruments; Guitars; Guitar Acoustic Solo; A-Guitar; gas
    String Instruments; Guitars; Guitar Distorted; Dist-Guitar; gtd
    String Instruments; Guitars; Guitar Distorted Solo; Dist-Guitar; gds
    String Instruments; Guitars; Guitar Electric; E-Guitar; gte, wah
    String Instruments; Guitars; Guitar Effects; Guitar FX; gfx
    String Instruments; Guitars; Guitar Electric Solo; E-Guitar Solo; ges
    String Instruments; Guitars; Guitar Nylon; Nylon Guitar; gtn, 9gt
    String Instruments; Guitars; Guitar Nylon Solo; Nylon Guitar; gys
    String Instruments; Guitars; Guitar Feedback; Feedback; fdb
    String Instruments; Guitars; Flageolet; Flageolet; flg
    String Instruments; Guitars; Mandoline; Mandoline; mdl
    String Instruments; Guitars; Mandoline Solo; Mandoline; mds
    String Instruments; Guitars; Ukulele; Ukulele; uku
    String Instruments; Hits; Orchestral Hits; Orch-Hits; orc
    String Instruments; Hits; Orchestral Hits Solo; Orch-Hits; ohs
    String Instruments; Strings; Pizzicato Strings; Pizzicato; piz
    String Instruments; Strings; Pizzicato Strings Solo; Pizzicato; pis
    String Instruments; Strings; Strings; Strings; str
    String Instruments; Strings; Strings Solo; Strings; sis
    String Instruments; Strings; Viola; Viola; via
    String Instruments; Strings; Viola Solo; Viola; vis
    String Instruments; Strings; Violin; Violin; vio
    String Instruments; Strings; Violin Solo; Violin; vls
    String Instruments; Strings; Harp; Harp; hrp, hap
    String Instruments; Strings; Harp Solo; Harp; has
    Vocals; Vocals; Choir; Choir; cho
    Vocals; Vocals; Choir Solo; Choir; chs
    Vocals; Vocals; Choir Female; Choir Female; chf
    Vocals; Vocals; Choir Female Solo; Choir Female; cfs
    Vocals; Vocals; Choir Male; Choir Male; chm
    Vocals; Vocals; Choir Male Solo; Choir Male; cms
    Vocals; Vocals; Rap; Rap; rap
    Vocals; Vocals; Rap Solo; Rap; rps
    Vocals; Vocals; Spoken Words; Spoken Words; spw
    Vocals; Vocals; Spoken Words Solo; Spoken Words; sks
    Vocals; Vocals; Vocal FX; Vocal FX; vfx, kad, vsf, oc1
    Vocals; Vocals; Vocal FX Solo; Vocal FX; vxs
    Vocals; Vocals; Vocals; Vocals; voc, vox
    Vocals; Vocals; Vocals Solo; Vocals; vcs
    Vocals; Vocals; Vocals Female; Female Vocals; vof
    Vocals; Vocals; Vocals Female Solo; Female Vocals; vfs
    Vocals; Vocals; Vocals Male; Male Vocals; vom
    Vocals; Vocals; Vocals Male Solo; Male Vocals; vms
    Vocals; Vocals; Vocoder; Vocoder; vcd
    Vocals; Vocals; Vocoder Solo; Vocoder; vds
    Other; Other; Other; Other; 
    
)INSTRUMENTS";
